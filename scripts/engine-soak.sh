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
source "$root/scripts/sim-server.sh"
sim_server_start "$build"

status=0
"$build/bench/engine/engine_soak" --server "127.0.0.1:$sim_port" "$@" || status=$?
echo "--- crate server log (underruns and errors) ---"
grep -Ei "underrun|error|fail" "$sim_log" | tail -20 || true
exit "$status"
