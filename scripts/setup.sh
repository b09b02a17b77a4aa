#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the GUI need, then the
# npm packages at the versions their lockfiles pin: Ruffle, the GUI's movie
# player (resources/ruffle), and playwright-core for the browser tests
# (tests/e2e). Idempotent: packages already present are skipped; the package
# lists are refreshed once, only when something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache clang libclang-rt-dev
  zlib1g-dev liblzma-dev libzopfli-dev libdeflate-dev
  libjpeg62-turbo-dev libavcodec-dev libavformat-dev libavutil-dev libswscale-dev
  libmp3lame-dev libimagequant-dev libpng-dev libgif-dev
  libtinyxml2-dev libboost-date-time-dev libcpp-httplib-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libssl-dev parallel time
  python3 xdg-utils dpkg-dev curl
  nodejs npm chromium
)

missing=()
# nodejs from another source may bring its own npm.
if command -v npm >/dev/null; then packages=("${packages[@]/npm}"); fi
packages=(${packages[@]+"${packages[@]}"})
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Exactly what the lockfiles pin; from npm's cache after the first time.
for dir in resources/ruffle tests/e2e; do
  (cd "$(dirname "$0")/../$dir" && npm ci --prefer-offline --no-audit --no-fund --loglevel=error)
done
