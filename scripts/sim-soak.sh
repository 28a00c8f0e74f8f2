#!/usr/bin/env bash
# Sustained run of the simulated crate: vmk-crate-sim with its default bench, and sim_soak
# streaming master and slave (7 + 3 channels) at the engine's pace while a busy loop keeps one
# core occupied. Not part of the default test command: it takes as long as it runs.
#
# usage: scripts/sim-soak.sh [SECONDS]        (default 60; BUILD_DIR defaults to build/,
#                                             BUSY=0 runs without the busy loop)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
duration=${1:-60}

cmake --build "$build" --target vmk-crate-sim sim_soak -j2 >/dev/null

log=$(mktemp)
sim_pid=""
busy_pid=""
cleanup() {
    [ -n "$busy_pid" ] && kill "$busy_pid" 2>/dev/null || true
    [ -n "$sim_pid" ] && kill -TERM "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null || true
    rm -f "$log"
}
trap cleanup EXIT

"$build/platform/sim/vmk-crate-sim" --listen 127.0.0.1:0 2>"$log" &
sim_pid=$!
port=""
for _ in $(seq 50); do
    port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$log" | head -n1)
    [ -n "$port" ] && break
    sleep 0.1
done
if [ -z "$port" ]; then
    echo "sim-soak: the crate server did not start" >&2
    cat "$log" >&2
    exit 1
fi

if [ "${BUSY:-1}" != 0 ]; then
    yes >/dev/null &
    busy_pid=$!
fi

status=0
"$build/bench/platform/sim_soak" --server "127.0.0.1:$port" --seconds "$duration" || status=$?
echo "--- crate server log ---"
cat "$log"
exit "$status"
