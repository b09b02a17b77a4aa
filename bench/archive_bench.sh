#!/usr/bin/env bash
# An archive simulated on one machine: a tree of FILES links to corpus movies,
# optimized as SHARDS shards through GNU parallel, the manifests merged by
# kelvara report. Checks that the merged totals equal the sum of each distinct
# movie's own record (outputs are deterministic, so every link to a movie must
# give that movie's result), and prints files per second, peak memory per
# process and the manifest's bytes per file.
#
#   bench/archive_bench.sh [FILES] [SHARDS]
#   env: KELVARA (default build/kelvara), JOBS (shards run at once, default: cores),
#        MAX_KB (only corpus movies up to this size, default 64), KELVARA_CORPUS
set -euo pipefail
cd "$(dirname "$0")/.."

files=${1:-20000}
shards=${2:-4}
kelvara=$(realpath "${KELVARA:-build/kelvara}")
jobs=${JOBS:-$(nproc)}
max_kb=${MAX_KB:-64}
corpus=${KELVARA_CORPUS:-}
if [ -z "$corpus" ]; then
  for c in ../shared/corpus ../../shared/corpus; do [ -d "$c" ] && corpus=$(realpath "$c") && break; done
fi
[ -n "$corpus" ] && [ -d "$corpus" ] || { echo "no corpus (set KELVARA_CORPUS)" >&2; exit 2; }
command -v parallel >/dev/null || { echo "GNU parallel is missing (scripts/setup.sh installs it)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (Debian package time)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export HOME="$work" XDG_DATA_HOME="$work/data"

# The tree: movie i is a link to distinct movie i mod M, 200 to a folder; the
# distinct movies once each in ref/.
python3 - "$corpus" "$files" "$max_kb" <<'EOF'
import os, sys
corpus, files, max_kb = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
movies = sorted(os.path.join(d, f) for sub in ("real", "generated")
                for d, _, fs in os.walk(os.path.join(corpus, sub)) for f in fs
                if f.endswith(".swf") and os.path.getsize(os.path.join(d, f)) <= max_kb * 1024)
os.makedirs("ref")
for m, path in enumerate(movies):
    os.symlink(path, "ref/%04d.swf" % m)
for i in range(files):
    folder = "tree/d%03d" % (i // 200)
    os.makedirs(folder, exist_ok=True)
    os.symlink(movies[i % len(movies)], "%s/%06d_%04d.swf" % (folder, i, i % len(movies)))
print("%d files, links to %d distinct corpus movies of up to %d KB" % (files, len(movies), max_kb))
EOF

"$kelvara" optimize ref --json --jobs "$jobs" --log /dev/null --out-dir refout >ref.jsonl || true

start=$(date +%s.%N)
parallel -j "$jobs" /usr/bin/time -f %M -o time-{}.txt "$kelvara" optimize tree --shard {}/"$shards" \
  --jobs 1 --out-dir out --keep-tree --skip-existing --manifest m-{}.jsonl --log /dev/null '>/dev/null' \
  ::: $(seq 0 $((shards - 1))) || true
end=$(date +%s.%N)
"$kelvara" report m-*.jsonl --json --log report.html >report.jsonl || true

python3 - "$files" "$shards" "$start" "$end" <<'EOF'
import glob, json, os, sys
files, shards, start, end = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
ref = {}
for line in open("ref.jsonl"):
    j = json.loads(line)
    if j["type"] == "file":
        ref[int(os.path.basename(j["input"])[:4])] = j
want = {"files_written": 0, "files_failed": 0, "input_bytes": 0, "output_bytes": 0}
for i in range(files):
    j = ref[i % len(ref)]
    if j["status"] == "written":
        want["files_written"] += 1
        want["input_bytes"] += j["original_size"]
        want["output_bytes"] += j["optimized_size"]
    elif j["status"] == "failed":
        want["files_failed"] += 1
got = json.loads(open("report.jsonl").read().splitlines()[-1])
same = all(got[k] == v for k, v in want.items())
for k, v in want.items():
    print("  %-14s merged %-12d expected %-12d %s" % (k, got[k], v, "ok" if got[k] == v else "DIFFERS"))
wall = end - start
manifest = sum(os.path.getsize(m) for m in glob.glob("m-*.jsonl"))
peaks = [int(open(t).read().split()[0]) for t in sorted(glob.glob("time-*.txt"))]
print("%d files in %d shards: %.1f s, %.1f files/s" % (files, shards, wall, files / wall))
print("peak memory per shard process: %s MB" % ", ".join("%.0f" % (p / 1024) for p in peaks))
print("manifest: %d bytes, %.0f bytes per file" % (manifest, manifest / files))
print("projection to 1,000,000 files on 100 machines (10,000 files each, this machine's rate):")
print("  %.1f h per machine; manifests %.2f GB in all; peak memory per process as for %d files" %
      (10000 / (files / wall) / 3600 * 1, manifest / files * 1e6 / 1e9, files // shards))
sys.exit(0 if same else 1)
EOF
