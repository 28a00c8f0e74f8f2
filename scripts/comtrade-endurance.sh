#!/usr/bin/env bash
# The 10-minute recording of 30 analog channels at 10 kHz (bench_comtradestream's) played as a
# COMTRADE test through the engine against vmk-crate-sim with module buffers of 3 s, while a
# busy loop keeps one core occupied (scripts/engine-endurance.sh): no error, no underrun while
# it plays, the block-contact times of the device model, and the peak memory. The recordings
# are written into FOLDER first unless they are there already (1.3 GB ASCII, 0.4 GB BINARY).
# Not part of the default test command: it takes the recording's ten minutes and the check.
#
# usage: scripts/comtrade-endurance.sh FOLDER [binary|ascii]   (default binary; BUILD_DIR
#                                                                defaults to build/)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
folder=${1:?usage: scripts/comtrade-endurance.sh FOLDER [binary|ascii]}
format=${2:-binary}

cmake --build "$build" --target bench_comtradestream -j2 >/dev/null
mkdir -p "$folder"
# Writing the recordings is the benchmark's own first step; its shortest benchmark does it.
RELVEX_BENCH_RECORDINGS=$folder "$build/bench/comtrade/bench_comtradestream" \
    --benchmark_filter='BM_StreamFirstSample/binary:1' >/dev/null
exec "$root/scripts/engine-endurance.sh" 600 --comtrade "$folder/$format.cfg"
