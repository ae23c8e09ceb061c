#!/usr/bin/env bash
# Configures and builds into build/ (parallel, through ccache when present).
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" "$@"
cmake --build build --parallel "$(nproc)"
