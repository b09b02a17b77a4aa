#!/usr/bin/env bash
# Browser tests of the GUI (tests/e2e): the set-up script installs Debian's
# chromium, nodejs and npm and the npm packages the lockfiles pin (Ruffle,
# playwright-core); then Kelvara is built and the tests run headless with node's
# test runner. .ci/run runs this after the other tests.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
scripts/build.sh
cd tests/e2e
exec node --test --test-concurrency=1 "$@"
