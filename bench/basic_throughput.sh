#!/usr/bin/env bash
# "Basic" over realworld/ and real/ of the corpus, one job, with two builds in
# one run: MB of input (10^6 bytes) per CPU-second of each, their ratio, and
# the shape, morph and font bytes of both outputs. The runs alternate between
# the builds, ROUNDS times each; a build's figure is its best round (the
# machine may be shared, and other load only ever adds CPU time).
#
#   bench/basic_throughput.sh BEFORE [AFTER]
#   BEFORE, AFTER: kelvara binaries (AFTER defaults to build/kelvara)
#   env: ROUNDS (default 3), PRESET (default Basic), KELVARA_CORPUS (default ../shared/corpus)
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 1 ] || { echo "usage: bench/basic_throughput.sh BEFORE [AFTER]" >&2; exit 2; }
before=$(realpath "$1")
after=$(realpath "${2:-build/kelvara}")
corpus=${KELVARA_CORPUS:-}
if [ -z "$corpus" ]; then
  for c in ../shared/corpus ../../shared/corpus; do [ -d "$c" ] && corpus=$(realpath "$c") && break; done
fi
[ -n "$corpus" ] && [ -d "$corpus/realworld" ] && [ -d "$corpus/real" ] ||
  { echo "no corpus with realworld/ and real/ (set KELVARA_CORPUS)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$before" "$after" "$corpus" "$work" "${ROUNDS:-3}" "${PRESET:-Basic}" <<'EOF'
import json, os, resource, subprocess, sys

before, after, corpus, work, rounds, preset = sys.argv[1:7]
rounds = int(rounds)
env = dict(os.environ, HOME=work, XDG_DATA_HOME=os.path.join(work, "data"))
builds = {"before": before, "after": after}

def run(binary, folder, out):
    """CPU seconds of the run (its process alone) and its run record."""
    start = resource.getrusage(resource.RUSAGE_CHILDREN)
    p = subprocess.run([binary, "optimize", folder, "--preset", preset, "--jobs", "1", "--json",
                        "--log", os.devnull, "--out-dir", out],
                       cwd=corpus, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    end = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (end.ru_utime - start.ru_utime) + (end.ru_stime - start.ru_stime)
    record = [json.loads(l) for l in p.stdout.splitlines() if l.strip()][-1]
    return cpu, record

print(f'"{preset}", one job, best of {rounds} rounds; before = {before}, after = {after}')
for folder in ("realworld", "real"):
    best = {name: None for name in builds}
    records = {}
    for r in range(rounds):
        for name, binary in builds.items():
            out = os.path.join(work, f"{name}-{folder}")
            subprocess.run(["rm", "-rf", out])
            cpu, record = run(binary, folder, out)
            if best[name] is None or cpu < best[name]:
                best[name] = cpu
            records[name] = record
    mb = records["after"]["input_bytes"] / 1e6
    rate = {name: mb / best[name] for name in builds}
    print(f"{folder}/: {mb:.2f} MB in; before {best['before']:.2f} CPU-s = {rate['before']:.2f} MB/CPU-s, "
          f"after {best['after']:.2f} CPU-s = {rate['after']:.2f} MB/CPU-s: x{rate['after'] / rate['before']:.2f}")
    for cat in ("shapes", "morphs", "fonts"):
        a = records["before"]["categories_after"][cat]
        b = records["after"]["categories_after"][cat]
        was = records["after"]["categories_before"][cat]
        change = 100.0 * (b - a) / a if a else 0.0
        print(f"  {cat:7s} {was:10d} in, before {a:10d}, after {b:10d} ({change:+.2f} %)")
    print(f"  files   before {records['before']['output_bytes']} bytes, after {records['after']['output_bytes']} bytes")
EOF
