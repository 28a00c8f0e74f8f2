#!/usr/bin/env bash
# The CPU the simulated crate itself uses, from its own process times (utime + stime of
# /proc/PID/stat, every thread included): first while it sits idle, then while sim_soak plays
# a run against it at the engine's pace; beside it, what bench_platform gives for the crate's own
# work per second of a run (BM_CrateSecond: the device model and the playback of both modules).
#
# usage: scripts/sim-cpu.sh [SECONDS]        (default 60 for each part; BUILD_DIR defaults to build/)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
duration=${1:-60}

cmake --build "$build" --target vmk-crate-sim sim_soak bench_platform -j2 >/dev/null
BUSY=0
source "$root/scripts/sim-server.sh"
sim_server_start "$build"

ticks_per_second=$(getconf CLK_TCK)
# Clock ticks of CPU the server has used so far (fields 14 and 15; the name in field 2 has no spaces).
cpu_ticks() {
    awk '{print $14 + $15}' "/proc/$sim_pid/stat"
}
now() {
    date +%s.%N
}
report() {
    local what=$1 ticks=$2 seconds=$3
    awk -v w="$what" -v t="$ticks" -v s="$seconds" -v hz="$ticks_per_second" \
        'BEGIN { printf "%s: %.3f s of CPU in %.1f s: %.2f ms per second\n", w, t / hz, s, 1000 * t / hz / s }'
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
c0=$(cpu_ticks); t0=$(now)
sleep "$duration"
c1=$(cpu_ticks); t1=$(now)
report "idle" $((c1 - c0)) "$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')"

"$build/bench/platform/sim_soak" --server "127.0.0.1:$sim_port" --seconds "$duration" >/tmp/sim-cpu-soak.$$ &
soak=$!
c0=$(cpu_ticks); t0=$(now)
status=0
wait "$soak" || status=$?
c1=$(cpu_ticks); t1=$(now)
tail -n 3 /tmp/sim-cpu-soak.$$
rm -f /tmp/sim-cpu-soak.$$
report "run (sim_soak, master 7 + slave 3 channels)" $((c1 - c0)) "$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

"$build/bench/platform/bench_platform" --benchmark_filter='BM_CrateSecond' --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true 2>/dev/null | grep -E 'BM_CrateSecond_(mean|median)'
exit "$status"
