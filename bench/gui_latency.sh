#!/usr/bin/env bash
# Request latency of the GUI server while a run is busy: starts
# `kelvara gui --no-browser` on a list of corpus movies (preset "Best"), takes
# the session cookie, keeps an event stream open like a page does, and times
# GET /api/state and POST /api/tab every 100 ms until the run ends. Prints the
# count, median, 95th percentile and maximum in milliseconds.
#   bench/gui_latency.sh [BUILD_DIR] [MOVIES]   (defaults: build, 40)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
count=${2:-40}
corpus=${KELVARA_CORPUS:-../shared/corpus}
[ -d "$corpus" ] || corpus=../../shared/corpus

work=$(mktemp -d)
gui_pid=""
events_pid=""
cleanup() {
  [ -n "$events_pid" ] && kill "$events_pid" 2>/dev/null || true
  [ -n "$gui_pid" ] && kill "$gui_pid" 2>/dev/null && wait "$gui_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

args=()
while IFS= read -r movie; do args+=(/f "$movie"); done < <(find "$corpus" -name '*.swf' -not -path '*/broken/*' | sort | head -n "$count")
XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" TMPDIR="$work" \
  "$build/kelvara" gui --no-browser "${args[@]}" /o Best /d "$work/out" >"$work/stdout" 2>"$work/stderr" &
gui_pid=$!
for _ in $(seq 100); do [ -s "$work/stdout" ] && break; sleep 0.05; done
url=$(head -n 1 "$work/stdout")
origin=${url%%/\?token=*}
port=${origin##*:}
cookie=$(curl -s -i "$url" | tr -d '\r' | sed -n "s/^Set-Cookie: \(kelvara-$port=[0-9a-f]*\).*/\1/p")
curl -s -N -H "Cookie: $cookie" "$origin/events" >/dev/null &
events_pid=$!

: >"$work/times"
while curl -s -H "Cookie: $cookie" "$origin/api/state" | grep -q '"runActive":true'; do
  curl -s -o /dev/null -w '%{time_total}\n' -H "Cookie: $cookie" "$origin/api/state" >>"$work/times"
  curl -s -o /dev/null -w '%{time_total}\n' -H "Cookie: $cookie" -H "Origin: $origin" \
    -H 'Content-Type: application/json' -d '{"tab":0}' "$origin/api/tab" >>"$work/times"
  sleep 0.1
done
sort -n "$work/times" | awk '{ t[NR] = $1 * 1000 } END {
  if (NR == 0) { print "no request made during the run"; exit 1 }
  p = int(NR * 0.95); if (p < 1) p = 1
  printf "requests during the run: %d\nmedian: %.1f ms\np95: %.1f ms\nmax: %.1f ms\n",
         NR, t[int((NR + 1) / 2)], t[p], t[NR] }'
