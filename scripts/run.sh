#!/usr/bin/env bash
# Fresh machine to running program: install, build, run.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh
build/src/app/fernwick-tool --version
