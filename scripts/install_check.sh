#!/usr/bin/env bash
# Installs the build in build/ into a temporary prefix, checks that the installed
# program finds its data there and optimizes the sample movie, then builds the
# Debian package and shows its dependencies.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install build --prefix "$prefix" >/dev/null
for f in bin/kelvara share/man/man1/kelvara.1 share/bash-completion/completions/kelvara \
  share/kelvara/localizations share/kelvara/manual/index.html share/kelvara/samples/sample.swf \
  share/kelvara/web/index.html; do
  [ -e "$prefix/$f" ] || { echo "install: $f is missing" >&2; exit 1; }
done
bash -n "$prefix/share/bash-completion/completions/kelvara"
# Run from elsewhere, with no source tree to fall back to.
(cd "$work" && HOME=$work XDG_DATA_HOME=$work/data "$prefix/bin/kelvara" --version) >"$work/version.txt"
grep -qx "data folder $prefix/share/kelvara" "$work/version.txt" ||
  { echo "install: the installed program does not find its data:" >&2; cat "$work/version.txt" >&2; exit 1; }
(cd "$work" && HOME=$work XDG_DATA_HOME=$work/data "$prefix/bin/kelvara" optimize \
  "$prefix/share/kelvara/samples/sample.swf" -o "$work/sample_opt.swf" --log "$work/log.html")
[ -s "$work/sample_opt.swf" ] || { echo "install: no optimized sample" >&2; exit 1; }

(cd build && cpack -G DEB -B "$work/package" >/dev/null 2>&1)
deb=$(ls "$work"/package/kelvara_*.deb)
info=$(dpkg-deb --info "$deb")
echo "$info"
grep -q '^ Depends: .*libavcodec' <<<"$info" ||
  { echo "install: the package names no library dependencies" >&2; exit 1; }
echo "install check passed: $(basename "$deb")"
