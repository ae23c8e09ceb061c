#!/usr/bin/env bash
# Fresh machine to running program: install, build, then ask the simulated
# controller for its firmware over TCP, so the run shows real work without
# hardware.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh
build/src/app/fernwick-tool --version

work="$(mktemp -d)"
peer_pid=""
cleanup() {
    if [ -n "$peer_pid" ]; then
        kill "$peer_pid" 2>/dev/null || true
        wait "$peer_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

build/tests/support/fw_sim_peer --no-pty --data-dir "$work/sim" >"$work/peer.out" &
peer_pid=$!
port=""
for _ in $(seq 100); do
    if grep -q '^READY' "$work/peer.out" 2>/dev/null; then
        port="$(awk '/^PORT/ {print $2}' "$work/peer.out")"
        break
    fi
    sleep 0.1
done
if [ -z "$port" ]; then
    echo "The simulated controller did not start." >&2
    exit 1
fi

QT_QPA_PLATFORM=offscreen build/src/app/fernwick-tool --kelbTcp "127.0.0.1:$port" --queryDeviceFwParams
