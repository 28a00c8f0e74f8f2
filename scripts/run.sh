#!/usr/bin/env bash
# Builds Relvex and starts it. When no crate server answers on 127.0.0.1:11111, the simulated
# crate (vmk-crate-sim with its default bench) is started first and stopped again when Relvex
# exits, so the program can be tried without the bench.
#
# usage: scripts/run.sh [--xvfb] [--no-build]
#   --xvfb       run on a virtual X server even where there is a display
#   --no-build   start what the build folder holds, without building it first
# Without a display (no DISPLAY or WAYLAND_DISPLAY) the program runs on a virtual X server of
# 1366 x 768, and the script says which display that is, how to look at it and how to stop it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${RELVEX_BUILD_DIR:-$root/build}"

use_xvfb=0
build_first=1
args=()
for arg in "$@"; do
    case "$arg" in
        --xvfb) use_xvfb=1 ;;
        --no-build) build_first=0 ;;
        *) args+=("$arg") ;;
    esac
done
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    use_xvfb=1
fi

if [ "$build_first" = 1 ]; then
    bash "$root/scripts/build.sh"
fi

sim_pid=""
xvfb_pid=""
app_pid=""
stop_helpers() {
    for pid in "$app_pid" "$sim_pid" "$xvfb_pid"; do
        if [ -n "$pid" ]; then
            kill -TERM "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
        fi
    done
}
trap stop_helpers EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

if ! (exec 3<>/dev/tcp/127.0.0.1/11111) 2>/dev/null; then
    echo "run.sh: no crate server on 127.0.0.1:11111; starting the simulated crate (default bench)"
    "$build/platform/sim/vmk-crate-sim" --listen 127.0.0.1:11111 &
    sim_pid=$!
    for _ in $(seq 50); do
        (exec 3<>/dev/tcp/127.0.0.1/11111) 2>/dev/null && break
        sleep 0.1
    done
fi

if [ "$use_xvfb" = 0 ]; then
    "$build/app/relvex" "${args[@]+"${args[@]}"}"
    exit
fi

command -v Xvfb >/dev/null || { echo "run.sh: Xvfb is missing; scripts/deps.sh installs it" >&2; exit 1; }
# Xvfb picks a free display itself and writes its number to the descriptor given.
number_file="$(mktemp)"
Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 3>"$number_file" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$number_file" ] && break
    sleep 0.1
done
display=":$(tr -dc '0-9' <"$number_file")"
rm -f "$number_file"
[ "$display" != ":" ] || { echo "run.sh: the virtual X server did not start" >&2; exit 1; }

echo "run.sh: there is no display; Relvex runs on the virtual X server $display (1366 x 768)."
if command -v import >/dev/null; then
    echo "  screenshot:  import -display $display -window root relvex.png"
elif command -v xwd >/dev/null; then
    echo "  screenshot:  xwd -display $display -root -out relvex.xwd"
else
    echo "  screenshot:  install imagemagick (import) or x11-apps (xwd), then: import -display $display -window root relvex.png"
fi
if command -v x11vnc >/dev/null; then
    echo "  to see it:   x11vnc -display $display -localhost -nopw, then a VNC viewer on localhost:5900"
else
    echo "  to see it:   install x11vnc, then x11vnc -display $display -localhost -nopw and a VNC viewer on localhost:5900"
fi
echo "  to stop it:  Ctrl+C here, or kill $$ (closing the window ends it too)"
# In the background, so that a kill of this script is heard at once and ends the program too.
DISPLAY="$display" QT_QPA_PLATFORM=xcb "$build/app/relvex" "${args[@]+"${args[@]}"}" &
app_pid=$!
wait "$app_pid"
