#!/usr/bin/env bash
# Builds with the address and undefined-behaviour sanitizers into
# build-sanitize/ and runs every suite that is not labelled slow.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
# The instrumented code makes GCC warn about bounds it cannot prove (false
# alarms on Qt's shared empty arrays); the plain build keeps warnings fatal.
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DFW_SANITIZE=ON -DFW_BUILD_BENCH=OFF -DFW_WARNINGS_AS_ERRORS=OFF

export QT_QPA_PLATFORM=offscreen
# Leaks inside Qt's own plugins and caches are not ours to report; memory
# errors and undefined behaviour end the test that hits them. The program
# and the libraries it loads carry the same lower code on purpose, so a
# global met twice counts only when its two definitions differ in size.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:strict_string_checks=1:detect_odr_violation=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Under Xvfb the X keyboard library itself reads past a buffer as the
# display opens, before any of our code runs, and with no descriptor left the
# sanitizers' own type checks fail: those suites run in the plain pass only.
#
# Instrumented, every suite program carries all the code it links (the
# sanitizers keep each global alive): built at once they would take some
# 15 GB. So the libraries, the programs and the test helpers are built
# first, then each folder of suites is built, run and its suite programs
# deleted before the next, which keeps the tree within a few gigabytes.
build() { cmake --build build-sanitize --parallel "$(nproc)" --target "$@"; }
build src/all res/all tests/support/all
failed=()
for dir in tests/*/; do
    dir="${dir%/}"
    [ -f "$dir/CMakeLists.txt" ] || continue
    build "$dir/all"
    if ! ctest --test-dir "build-sanitize/$dir" --parallel "$(nproc)" --output-on-failure \
        --label-exclude 'slow|xvfb|fdlimit'; then
        failed+=("$dir")
    fi
    find "build-sanitize/$dir" -maxdepth 1 -type f -name 'tst_*' -perm -u+x -delete
done
if [ "${#failed[@]}" -gt 0 ]; then
    echo "Suites failed under the sanitizers in: ${failed[*]}" >&2
    exit 1
fi
