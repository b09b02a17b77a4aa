#!/usr/bin/env bash
# Installs the build in build/ into a temporary prefix, checks that the installed
# program finds its data there, optimizes the sample movie and serves its GUI
# (pages, manual and Ruffle, asked for as a browser would, without one), then
# builds the Debian package and shows its dependencies.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
gui=""
trap '[ -z "$gui" ] || kill "$gui" 2>/dev/null || true; rm -rf "$work"' EXIT
prefix=$work/prefix
ruffle=share/kelvara/ruffle/node_modules/@ruffle-rs/ruffle

cmake --install build --prefix "$prefix" >/dev/null
for f in bin/kelvara share/man/man1/kelvara.1 share/bash-completion/completions/kelvara \
  share/kelvara/localizations share/kelvara/manual/index.html share/kelvara/samples/sample.swf \
  share/kelvara/web/index.html "$ruffle/ruffle.js"; do
  [ -e "$prefix/$f" ] || { echo "install: $f is missing (Ruffle: run scripts/setup.sh before building)" >&2; exit 1; }
done
bash -n "$prefix/share/bash-completion/completions/kelvara"
# Run from elsewhere, with no source tree to fall back to.
(cd "$work" && HOME=$work XDG_DATA_HOME=$work/data "$prefix/bin/kelvara" --version) >"$work/version.txt"
grep -qx "data folder $prefix/share/kelvara" "$work/version.txt" ||
  { echo "install: the installed program does not find its data:" >&2; cat "$work/version.txt" >&2; exit 1; }
(cd "$work" && HOME=$work XDG_DATA_HOME=$work/data "$prefix/bin/kelvara" optimize \
  "$prefix/share/kelvara/samples/sample.swf" -o "$work/sample_opt.swf" --log "$work/log.html")
[ -s "$work/sample_opt.swf" ] || { echo "install: no optimized sample" >&2; exit 1; }

# The GUI of the installed program. A mark added to the installed page shows that
# the page served is that one, not the source tree's.
echo '<!-- installed page -->' >>"$prefix/share/kelvara/web/index.html"
(cd "$work" && exec env HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
  "$prefix/bin/kelvara" gui --no-browser) >"$work/gui.out" 2>"$work/gui.err" &
gui=$!
url=""
for _ in $(seq 150); do
  url=$(head -n 1 "$work/gui.out")
  [ -n "$url" ] || ! kill -0 "$gui" 2>/dev/null && break
  sleep 0.1
done
[ -n "$url" ] || { echo "install: the installed GUI did not start:" >&2; cat "$work/gui.err" >&2; exit 1; }
origin=${url%%/\?token=*}
# The start address trades its token for the session cookie and sends on to the page.
curl -sS --max-time 20 -c "$work/cookies" -b "$work/cookies" -L "$url" >"$work/page.html"
grep -q '<!-- installed page -->' "$work/page.html" ||
  { echo "install: the GUI does not serve the installed page" >&2; exit 1; }
wasm=$(basename "$(ls "$prefix/$ruffle"/*.wasm | head -n 1)")
for path in /manual/index.html /ruffle/ruffle.js "/ruffle/$wasm"; do
  code=$(curl -sS --max-time 20 -b "$work/cookies" -o /dev/null -w '%{http_code}' "$origin$path")
  [ "$code" = 200 ] || { echo "install: the installed GUI answers $code for $path" >&2; exit 1; }
done
kill -TERM "$gui"
wait "$gui" || { echo "install: the installed GUI did not end cleanly on SIGTERM" >&2; exit 1; }
gui=""

(cd build && cpack -G DEB -B "$work/package" >/dev/null 2>&1)
deb=$(ls "$work"/package/kelvara_*.deb)
info=$(dpkg-deb --info "$deb")
echo "$info"
grep -q '^ Depends: .*libavcodec' <<<"$info" ||
  { echo "install: the package names no library dependencies" >&2; exit 1; }
echo "install check passed: $(basename "$deb")"
