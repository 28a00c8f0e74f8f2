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
source "$root/scripts/sim-server.sh"
sim_server_start "$build"

status=0
"$build/bench/platform/sim_soak" --server "127.0.0.1:$sim_port" --seconds "$duration" || status=$?
echo "--- crate server log ---"
cat "$sim_log"
exit "$status"
