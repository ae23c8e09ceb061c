#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer and runs each for a bounded time.
#   scripts/fuzz.sh [seconds]   (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
scripts/install-deps.sh

sanitize="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DFW_BUILD_TESTS=OFF -DFW_BUILD_BENCH=OFF -DFW_BUILD_FUZZ=ON -DFW_WARNINGS_AS_ERRORS=OFF \
    -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$sanitize"
cmake --build build-fuzz --parallel "$(nproc)" --target fuzz_packet fuzz_firmware

mkdir -p build-fuzz/corpus/packet
QT_QPA_PLATFORM=offscreen build-fuzz/fuzz/fuzz_packet \
    -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=30000 \
    build-fuzz/corpus/packet fuzz/seeds/packet

mkdir -p build-fuzz/corpus/firmware
QT_QPA_PLATFORM=offscreen build-fuzz/fuzz/fuzz_firmware \
    -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=70000 \
    build-fuzz/corpus/firmware fuzz/seeds/firmware
