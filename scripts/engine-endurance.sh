#!/usr/bin/env bash
# One long manual step through the engine against vmk-crate-sim with module buffers of 3 s,
# while a busy loop keeps one core occupied: the first sample within 0.5 s of Run, no error, no
# underrun while the signal plays, the block-contact times of the device model, and the peak
# memory of the whole process as /usr/bin/time -v measures it. Not part of the default test
# command: it takes as long as the step.
#
# usage: scripts/engine-endurance.sh [SECONDS] [--smooth]   (default 600; BUILD_DIR defaults to
#                                                             build/, BUSY=0 runs without the busy loop)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
seconds=${1:-600}
shift || true

cmake --build "$build" --target vmk-crate-sim engine_endurance -j2 >/dev/null
crates=$(mktemp)
measured=$(mktemp)
cat >"$crates" <<'JSON'
{"crates": [{"serial": "SIM-CRATE-01", "slots": [{"slot": 1, "serial": "SIM-VMK70-01", "bufferSeconds": 3},
                                                  {"slot": 2, "serial": "SIM-VMK70-02", "bufferSeconds": 3}]}]}
JSON
source "$root/scripts/sim-server.sh"
sim_server_start "$build" --crate "$crates"

status=0
/usr/bin/time -v -o "$measured" "$build/bench/engine/engine_endurance" --server "127.0.0.1:$sim_port" \
    --seconds "$seconds" "$@" || status=$?
grep -E "Maximum resident set size|Elapsed \(wall clock\)|Percent of CPU" "$measured"
max_kib=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$measured")
if [ "${max_kib:-0}" -ge $((150 * 1024)) ]; then
    echo "peak memory of $max_kib KiB is not under 150 MiB"
    status=1
fi
echo "--- crate server log (starts, underruns, stops) ---"
grep -E "started|underrun|stopped" "$sim_log" | tail -20 || true
rm -f "$crates" "$measured"
exit "$status"
