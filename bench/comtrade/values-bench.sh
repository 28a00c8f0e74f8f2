#!/usr/bin/env bash
# relvex-cli comtrade --values on a generated recording of 60 s, 30 channels at 10 kHz, ASCII and
# BINARY: values per second and peak memory (/usr/bin/time -v), beside two plain references in
# the same run writing the same scaled values from the BINARY file: values_reference (std::to_chars,
# the file read whole) and Python's csv module (struct).
#
# usage: bench/comtrade/values-bench.sh [SECONDS]     (default 60; BUILD_DIR defaults to build/)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build}
seconds=${1:-60}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --build "$build" --target relvex-cli values_reference -j2 >/dev/null

python3 - "$work" "$seconds" <<'PY'
import math, struct, sys
work, seconds = sys.argv[1], int(sys.argv[2])
rate, channels = 10000, 30
samples = rate * seconds
for fmt in ("ASCII", "BINARY"):
    with open(f"{work}/{fmt}.cfg", "w", newline="\r\n") as cfg:
        cfg.write(f"BENCH,GEN,1999\n{channels},{channels}A,0D\n")
        for c in range(channels):
            cfg.write(f"{c + 1},CH{c + 1},A,,V,0.0123456,0.5,0,-32767,32767,1,1,P\n")
        cfg.write(f"50\n1\n{rate},{samples}\n01/01/2027,00:00:00.000000\n01/01/2027,00:00:00.000000\n{fmt}\n1\n")
    codes = [[int(30000 * math.sin(2 * math.pi * 50 * n / rate + c)) for c in range(channels)] for n in range(rate // 50)]
    if fmt == "ASCII":
        with open(f"{work}/{fmt}.dat", "w") as dat:
            for n in range(samples):
                dat.write(f"{n + 1},{n * 100}," + ",".join(map(str, codes[n % len(codes)])) + "\n")
    else:
        pack = struct.Struct(f"<II{channels}h")
        with open(f"{work}/{fmt}.dat", "wb") as dat:
            for n in range(samples):
                dat.write(pack.pack(n + 1, n * 100, *codes[n % len(codes)]))
PY

values=$((seconds * 10000 * 30))
measure() {
    local what=$1
    shift
    /usr/bin/time -v "$@" 2>"$work/time" >"$work/out" || { cat "$work/out" "$work/time" >&2; return 1; }
    awk -v w="$what" -v v="$values" -F': ' '
        /Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0; for (i = 1; i <= n; ++i) s = s * 60 + t[i] }
        /Maximum resident set size/ { kb = $2 }
        END { printf "%-44s %6.2f s  %6.1f M values/s  peak %7.1f MB\n", w, s, v / s / 1e6, kb / 1024 }' "$work/time"
}
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
for fmt in ASCII BINARY; do
    measure "relvex-cli comtrade --values ($fmt)" "$build/tools/relvex-cli" comtrade "$work/$fmt.cfg" --values "$work/$fmt.csv"
    # OTHER_CLI: another build's relvex-cli to compare with, such as one from before a change.
    if [ -n "${OTHER_CLI:-}" ]; then
        measure "$OTHER_CLI ($fmt)" "$OTHER_CLI" comtrade "$work/$fmt.cfg" --values "$work/other-$fmt.csv"
        cmp -s "$work/$fmt.csv" "$work/other-$fmt.csv" && echo "the same bytes as $OTHER_CLI"
    fi
done
measure "values_reference, to_chars (BINARY)" "$build/bench/comtrade/values_reference" "$work/BINARY.dat" 30 10000 \
    0.0123456 0.5 "$work/plain.csv"
measure "python3 csv module (BINARY, same values)" python3 -c '
import csv, struct, sys
channels = 30
pack = struct.Struct(f"<II{channels}h")
with open(sys.argv[1], "rb") as dat, open(sys.argv[2], "w", newline="") as out:
    w = csv.writer(out, lineterminator="\n")
    data = dat.read()
    for n, record in enumerate(pack.iter_unpack(data)):
        w.writerow([n / 10000] + [0.0123456 * v + 0.5 for v in record[2:]])
' "$work/BINARY.dat" "$work/reference.csv"
cmp -s <(tail -n +2 "$work/ASCII.csv") <(tail -n +2 "$work/BINARY.csv") && echo "ASCII and BINARY give the same values"
