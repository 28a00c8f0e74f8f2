#!/usr/bin/env python3
"""Writes the demo project's COMTRADE recording: a phase-A fault on a 10 kV feeder.

Three phase currents and three phase voltages at 1200 samples per second, 1999 revision, ASCII:
0.5 s of load (400 A), 0.6 s of a phase-A fault (2400 A, voltage A down to 30 %), 0.4 s of load
again. The values are primary amperes and volts, as a recorder stores them.

    python3 examples/make_recording.py        (writes examples/fault-recording.cfg and .dat)
"""
import math
import os

RATE = 1200
SECONDS = 1.5
FREQUENCY = 50.0
LOAD_A = 400.0
FAULT_A = 2400.0
PHASE_V = 10000.0 / math.sqrt(3.0)
FAULT_START, FAULT_END = 0.5, 1.1

# (name, phase, unit, multiplier): the data holds integers, value = multiplier * raw.
CHANNELS = [
    ("IA", "A", "A", 0.1),
    ("IB", "B", "A", 0.1),
    ("IC", "C", "A", 0.1),
    ("UA", "A", "V", 1.0),
    ("UB", "B", "V", 1.0),
    ("UC", "C", "V", 1.0),
]


def sample(channel, t):
    angle = 2.0 * math.pi * FREQUENCY * t
    shift = {"A": 0.0, "B": -2.0 * math.pi / 3.0, "C": 2.0 * math.pi / 3.0}[channel[1]]
    fault = FAULT_START <= t < FAULT_END
    if channel[2] == "A":
        rms = FAULT_A if fault and channel[1] == "A" else LOAD_A
        # The fault current lags its voltage by 75 degrees.
        lag = math.radians(75.0) if fault and channel[1] == "A" else math.radians(25.0)
        return rms * math.sqrt(2.0) * math.sin(angle + shift - lag)
    rms = PHASE_V * (0.3 if fault and channel[1] == "A" else 1.0)
    return rms * math.sqrt(2.0) * math.sin(angle + shift)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    count = int(RATE * SECONDS)
    lines = ["Demo 10 kV,Relvex demo,1999", "%d,%dA,0D" % (len(CHANNELS), len(CHANNELS))]
    for index, (name, phase, unit, multiplier) in enumerate(CHANNELS, start=1):
        lines.append("%d,%s,%s,Feeder 1,%s,%g,0,0,-99999,99999,1,1,P" % (index, name, phase, unit, multiplier))
    lines += ["50", "1", "%d,%d" % (RATE, count), "16/12/2026,10:00:00.000000", "16/12/2026,10:00:00.500000",
              "ASCII", "1"]
    with open(os.path.join(here, "fault-recording.cfg"), "w", newline="\r\n") as cfg:
        cfg.write("\n".join(lines) + "\n")
    with open(os.path.join(here, "fault-recording.dat"), "w", newline="\r\n") as dat:
        for n in range(count):
            t = n / RATE
            raw = [int(round(sample(c, t) / c[3])) for c in CHANNELS]
            dat.write("%d,%d,%s\n" % (n + 1, round(n * 1e6 / RATE), ",".join(str(v) for v in raw)))


if __name__ == "__main__":
    main()
