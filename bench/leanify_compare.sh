#!/usr/bin/env bash
# Leanify and Kelvara side by side on the corpus's real/ and realworld/, movie by
# movie: output bytes and CPU seconds (user + system, children included) of each,
# the totals per folder, and every movie where Kelvara's output is larger than
# Leanify's ("Basic"), or more than 0.5 % larger (with --lossless in the options).
# With KELVARA_BASE a second Kelvara (an older build, say) runs in the same pass,
# so its bytes and time are measured under the same load.
#
#   bench/leanify_compare.sh [OUT_DIR] [-- KELVARA_OPTIONS...]
#   env: LEANIFY (default ../shared/peers/leanify/leanify), KELVARA (default build/kelvara),
#        KELVARA_BASE (optional), JOBS (movies at once, default 6), KELVARA_CORPUS,
#        ONLY (a substring: only movies whose path contains it)
#
# Leanify optimizes files in place, so each movie is copied first. The table is
# OUT_DIR/results.tsv (default: a temporary folder, removed at the end).
set -euo pipefail
cd "$(dirname "$0")/.."

out=""
if [ $# -gt 0 ] && [ "$1" != "--" ]; then out=$1; shift; fi
[ "${1:-}" = "--" ] && shift
options=("$@")

leanify=${LEANIFY:-../shared/peers/leanify/leanify}
if [ ! -x "$leanify" ]; then
  echo "Leanify not found at $leanify: build it (see ../shared/peers/leanify/README) or set LEANIFY=/path/to/leanify" >&2
  exit 2
fi
leanify=$(realpath "$leanify")
kelvara=$(realpath "${KELVARA:-build/kelvara}")
[ -x "$kelvara" ] || { echo "no Kelvara at $kelvara (scripts/build.sh kelvara)" >&2; exit 2; }
base=""
[ -n "${KELVARA_BASE:-}" ] && base=$(realpath "$KELVARA_BASE")
jobs=${JOBS:-6}
corpus=${KELVARA_CORPUS:-}
if [ -z "$corpus" ]; then
  for c in ../shared/corpus ../../shared/corpus; do [ -d "$c" ] && corpus=$(realpath "$c") && break; done
fi
[ -n "$corpus" ] && [ -d "$corpus" ] || { echo "no corpus (set KELVARA_CORPUS)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (Debian package time)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[ -n "$out" ] || out="$work/report"
mkdir -p "$out"
export HOME="$work" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"

# One movie: its row of the table (folder, name, input bytes, then bytes and CPU
# seconds of Leanify, Kelvara and the base Kelvara; "-" where there is no base).
one() {
  local movie=$1 sub name dir t
  sub=${movie#"$CORPUS"/}
  name=${sub#*/}
  sub=${sub%%/*}
  dir=$(mktemp -d "$WORK/m.XXXXXX")
  cp "$movie" "$dir/leanify.swf"
  chmod u+w "$dir/leanify.swf"
  /usr/bin/time -f "%U %S" -o "$dir/t.leanify" "$LEANIFY_BIN" "$dir/leanify.swf" >/dev/null 2>&1 || true
  local row="$sub	$name	$(stat -c %s "$movie")	$(stat -c %s "$dir/leanify.swf")	$(awk '{print $1 + $2}' "$dir/t.leanify")"
  for k in "$KELVARA_BIN" "$BASE_BIN"; do
    if [ -z "$k" ]; then
      row="$row	-	-"
      continue
    fi
    rm -f "$dir/k.swf"
    # shellcheck disable=SC2086
    /usr/bin/time -f "%U %S" -o "$dir/t.k" "$k" optimize "$movie" -o "$dir/k.swf" --log /dev/null $KELVARA_OPTIONS \
      >/dev/null 2>&1 || true
    if [ -f "$dir/k.swf" ]; then t=$(stat -c %s "$dir/k.swf"); else t=$(stat -c %s "$movie"); fi
    row="$row	$t	$(awk '{print $1 + $2}' "$dir/t.k")"
  done
  printf '%s\n' "$row"
  rm -rf "$dir"
}
export -f one
export CORPUS="$corpus" WORK="$work" LEANIFY_BIN="$leanify" KELVARA_BIN="$kelvara" BASE_BIN="$base" KELVARA_OPTIONS="${options[*]:-}"

find "$corpus/real" "$corpus/realworld" -type f -iname '*.swf' | grep -F -- "${ONLY:-}" | sort |
  nice -n 10 xargs -d '\n' -P "$jobs" -I{} bash -c 'one "$1"' _ {} >"$out/results.tsv"

python3 - "$out/results.tsv" "${options[*]:-}" <<'EOF'
import sys
rows = [l.rstrip('\n').split('\t') for l in open(sys.argv[1]) if l.strip()]
lossless = '--lossless' in sys.argv[2]
limit = 1.005 if lossless else 1.0
print('options: %s' % (sys.argv[2] or '(Basic)'))
for sub in ('real', 'realworld'):
    rs = sorted((r for r in rows if r[0] == sub), key=lambda r: r[1])
    if not rs:
        continue
    base = rs[0][7] != '-'
    tot = lambda i: sum(float(r[i]) for r in rs)
    print('%s: %d movies, input %d bytes' % (sub, len(rs), tot(2)))
    print('  %-14s %12s %10s %9s' % ('', 'bytes', 'CPU s', 'x Leanify'))
    print('  %-14s %12d %10.2f' % ('Leanify', tot(3), tot(4)))
    print('  %-14s %12d %10.2f %9.4f' % ('Kelvara', tot(5), tot(6), tot(5) / tot(3)))
    if base:
        print('  %-14s %12d %10.2f %9.4f   (Kelvara CPU %.2f x the base)' %
              ('Kelvara base', tot(7), tot(8), tot(7) / tot(3), tot(6) / max(tot(8), 1e-9)))
    for label, col in (('Kelvara', 5), ('Kelvara base', 7)) if base else (('Kelvara', 5),):
        larger = [r for r in rs if int(r[col]) > int(r[3]) * limit]
        print('  %s larger than Leanify%s: %d' % (label, ' by more than 0.5 %' if lossless else '', len(larger)))
        if col == 5:
            for r in larger:
                print('    %-70s Leanify %10s  Kelvara %10s  (%+.2f %%)' %
                      (r[1][:70], r[3], r[5], 100.0 * (int(r[5]) / int(r[3]) - 1)))
EOF
echo "table: $out/results.tsv"
