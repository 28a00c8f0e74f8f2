#!/usr/bin/env bash
# Makes the pictures of the user guide (docs/guide.md) again: builds the picture program and
# runs it on a virtual X server against the simulated crate, with the demo project.
#
# usage: scripts/make-screenshots.sh [OUTPUT_DIR]   (default docs/screenshots)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${RELVEX_BUILD_DIR:-$root/build}"
out="$(mkdir -p "${1:-$root/docs/screenshots}" && cd "${1:-$root/docs/screenshots}" && pwd)"

bash "$root/scripts/deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE="${RELVEX_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
cmake --build "$build" --target guide_screenshots vmk-crate-sim demo_project -j "$(nproc)"

QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 xvfb-run -a -s "-screen 0 1366x768x24" \
    "$build/tests/e2e/guide_screenshots" "$build/examples/demo.prj" "$out"
