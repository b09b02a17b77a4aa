#!/usr/bin/env bash
# Runs every fuzz target for its share of SECONDS (default 600; an hour before a
# release: scripts/fuzz.sh 3600). Builds the targets first (clang, ASan + UBSan).
#
# Everything it grows stays outside the repository, in $KELVARA_FUZZ_DIR
# (default ~/.cache/kelvara/fuzz): seeds/ cut once from ../shared/corpus,
# corpus/<target>/ the inputs each target keeps, findings/ the inputs that
# crashed, leaked, ran out of memory or time, logs/ each run's output.
# Prints executions per second and coverage per target; exit status 1 when any
# target had a finding.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
work=${KELVARA_FUZZ_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/kelvara/fuzz}

# target, share of the time, longest input. The whole run is the slowest target
# by far (a few runs a second under the sanitizers): it gets the most time and
# inputs of at most 16 KB.
targets=(
  "optimize 4 16384"
  "movie 1 65536"
  "jpeg 1 262144"
  "lossless 1 262144"
  "png 1 262144"
  "gif 1 262144"
  "mp3 1 131072"
  "spark 1 131072"
  "adpcm 1 65536"
  "lzma 1 262144"
)

names=()
shares=0
for t in "${targets[@]}"; do
  read -r name share _ <<<"$t"
  names+=("kelvara_${name}_fuzz")
  shares=$((shares + share))
done
scripts/sanitized_build.sh "${names[@]}"

mkdir -p "$work"/{seeds,corpus,findings,logs}
# Seeds come from the shared movies once, and again for a target that has no seed folder.
missing_seeds=false
for t in "${targets[@]}"; do [ -d "$work/seeds/${t%% *}" ] || missing_seeds=true; done
if $missing_seeds; then
  if [ -d ../shared/corpus ]; then
    python3 scripts/fuzz_seeds.py ../shared/corpus "$work/seeds"
  else
    echo "no ../shared/corpus: the targets start from empty corpora"
  fi
fi

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
summary="$work/summary.tsv"
printf 'target\tseconds\texec/s\texecutions\tcoverage\tfeatures\tcorpus\tresult\n' >"$summary"
for t in "${targets[@]}"; do
  read -r name share maxlen <<<"$t"
  share_seconds=$((seconds * share / shares))
  [ "$share_seconds" -ge 10 ] || share_seconds=10
  corpus="$work/corpus/$name"
  mkdir -p "$corpus" "$work/seeds/$name"
  log="$work/logs/$name.log"
  echo "== $name: $share_seconds s"
  result=ok
  # New inputs go to the first folder; the seeds are read only.
  if ! "build-asan/tests/fuzz/kelvara_${name}_fuzz" -max_total_time="$share_seconds" -max_len="$maxlen" \
      -rss_limit_mb=2048 -malloc_limit_mb=2048 -timeout=30 -print_final_stats=1 \
      -artifact_prefix="$work/findings/$name-" "$corpus" "$work/seeds/$name" >"$log" 2>&1; then
    result=FINDING
    status=1
    grep -E '^(==[0-9]+==ERROR|SUMMARY|artifact_prefix|Test unit written)' "$log" | head -5 || true
  fi
  cov=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -1 || true)
  execs=$(grep -oE 'stat::average_exec_per_sec: *[0-9]+' "$log" | grep -oE '[0-9]+$' || echo "?")
  units=$(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -oE '[0-9]+$' || echo "?")
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$share_seconds" "$execs" "$units" \
    "$(echo "$cov" | awk '{print $2}')" "$(echo "$cov" | awk '{print $4}')" \
    "$(ls "$corpus" | wc -l)" "$result" >>"$summary"
done
column -t -s $'\t' "$summary"
exit "$status"
