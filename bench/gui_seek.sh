#!/usr/bin/env bash
# Seek time of the GUI's movie player on a corpus movie with stream sound (see
# bench/gui_seek.mjs): needs a build and the browser tests' packages
# (scripts/setup.sh).
#   bench/gui_seek.sh [MOVIE_IN_CORPUS] [FRAME] [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
exec node bench/gui_seek.mjs "$@"
