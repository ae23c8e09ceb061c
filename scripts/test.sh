#!/usr/bin/env bash
# Fresh machine to test results: install, build, run every suite in parallel.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --parallel "$(nproc)" --output-on-failure
