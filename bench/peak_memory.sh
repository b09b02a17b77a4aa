#!/usr/bin/env bash
# Peak memory of a "Best" run over the corpus: the whole run in one process
# (--jobs 1 and --jobs 2), and the five movies whose own run peaks highest.
#
#   bench/peak_memory.sh [PRESET]
#   env: KELVARA (default build/kelvara), KELVARA_CORPUS (default ../shared/corpus)
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-Best}
kelvara=${KELVARA:-build/kelvara}
corpus=${KELVARA_CORPUS:-../shared/corpus}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

for jobs in 1 2; do
  /usr/bin/time -f '%M %e' -o "$out/time.txt" "$kelvara" optimize "$corpus" --preset "$preset" \
    --out-dir "$out/run" --jobs "$jobs" >/dev/null 2>&1 || true
  # time prints a line of its own first when the run reports failed files.
  read -r kb seconds < <(tail -n1 "$out/time.txt")
  echo "whole corpus, --preset $preset --jobs $jobs: peak $((kb / 1024)) MB, $seconds s"
  rm -rf "$out/run"
done

echo "highest peaks of one movie's own run:"
find "$corpus" -type f -name '*.swf' -print0 |
  while IFS= read -r -d '' f; do
    /usr/bin/time -f '%M' -o "$out/one.txt" "$kelvara" optimize "$f" --preset "$preset" \
      -o "$out/one.swf" >/dev/null 2>&1 || true
    printf "%s\t%s\n" "$(tail -n1 "$out/one.txt")" "$f"
  done | sort -rn | head -5 | awk -F'\t' '{printf "  %6.0f MB  %s\n", $1 / 1024, $2}'
