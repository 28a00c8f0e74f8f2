#!/usr/bin/env bash
# Endurance of the engine: vmk-crate-sim with its default bench, a 5-minute manual test of 30
# steps with all ten signals, then 50 short runs in a row, while a busy loop keeps one core
# occupied. Not part of the default test command.
#
# usage: scripts/engine-soak.sh [ENGINE_SOAK ARGUMENTS]   (BUILD_DIR defaults to build/,
#                                                          BUSY=0 runs without the busy loop)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
cmake --build "$build" --target vmk-crate-sim engine_soak -j2 >/dev/null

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
[ -n "$port" ] || { echo "engine-soak: the crate server did not start" >&2; cat "$log" >&2; exit 1; }

if [ "${BUSY:-1}" != 0 ]; then
    yes >/dev/null &
    busy_pid=$!
fi

status=0
"$build/bench/engine/engine_soak" --server "127.0.0.1:$port" "$@" || status=$?
echo "--- crate server log (underruns and errors) ---"
grep -Ei "underrun|error|fail" "$log" | tail -20 || true
exit "$status"
