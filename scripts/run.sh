#!/usr/bin/env bash
# Builds Relvex and starts it. When no crate server answers on 127.0.0.1:11111, the simulated
# crate (vmk-crate-sim with its default bench) is started first and stopped again when Relvex
# exits, so the program can be tried without the bench.
#
# usage: scripts/run.sh [--xvfb]
#   --xvfb   run on a virtual X server (for a machine without a display)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${RELVEX_BUILD_DIR:-$root/build}"

use_xvfb=0
args=()
for arg in "$@"; do
    case "$arg" in
        --xvfb) use_xvfb=1 ;;
        *) args+=("$arg") ;;
    esac
done

if [ "$use_xvfb" = 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "run.sh: there is no display. Start Relvex on a virtual X server with:" >&2
    echo "    bash scripts/run.sh --xvfb" >&2
    echo "or run it under your own: xvfb-run -a bash scripts/run.sh" >&2
    exit 1
fi

bash "$root/scripts/build.sh"

sim_pid=""
stop_sim() {
    if [ -n "$sim_pid" ]; then
        kill -TERM "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
}
trap stop_sim EXIT

if ! (exec 3<>/dev/tcp/127.0.0.1/11111) 2>/dev/null; then
    echo "run.sh: no crate server on 127.0.0.1:11111; starting the simulated crate (default bench)"
    "$build/platform/sim/vmk-crate-sim" --listen 127.0.0.1:11111 &
    sim_pid=$!
    for _ in $(seq 50); do
        (exec 3<>/dev/tcp/127.0.0.1/11111) 2>/dev/null && break
        sleep 0.1
    done
fi

if [ "$use_xvfb" = 1 ]; then
    xvfb-run -a -s "-screen 0 1280x800x24" "$build/app/relvex" "${args[@]+"${args[@]}"}"
else
    "$build/app/relvex" "${args[@]+"${args[@]}"}"
fi
