#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the GUI need.
# Idempotent: packages already present are skipped; the package lists are
# refreshed once, only when something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache clang libclang-rt-dev
  zlib1g-dev liblzma-dev libzopfli-dev libdeflate-dev
  libjpeg62-turbo-dev libavcodec-dev libavformat-dev libavutil-dev libswscale-dev
  libmp3lame-dev libimagequant-dev libpng-dev
  libtinyxml2-dev libboost-date-time-dev libcpp-httplib-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libssl-dev parallel time
  python3 xdg-utils dpkg-dev
)

missing=()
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
