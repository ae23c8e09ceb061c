#!/usr/bin/env bash
# Fresh machine to test results: install, build, run every suite in parallel.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh
export QT_QPA_PLATFORM=offscreen
# Most suites spend their time waiting on loopback peers and timers rather
# than on the processor, so several run per core (at least eight at once).
jobs=$(( $(nproc) * 2 ))
if [ "$jobs" -lt 8 ]; then
    jobs=8
fi
ctest --test-dir build --parallel "$jobs" --output-on-failure
