#!/usr/bin/env bash
# Browser tests of the GUI (tests/e2e): installs Debian's chromium, nodejs and
# npm when missing, playwright-core at the version pinned by the lockfile, builds
# Kelvara and runs the tests headless with node's test runner. Kept out of
# .ci/run for its time; run it before touching web/ or the GUI server.
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
for p in chromium nodejs npm; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then missing+=("$p"); fi
done
# nodejs from another source may bring its own npm.
if [ ${#missing[@]} -gt 0 ] && [[ " ${missing[*]} " == *" npm "* ]] && command -v npm >/dev/null; then
  missing=("${missing[@]/npm}")
fi
missing=(${missing[@]+"${missing[@]}"})
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

(cd tests/e2e && npm ci --no-audit --no-fund --loglevel=error)
scripts/build.sh
cd tests/e2e
exec node --test --test-concurrency=1 "$@"
