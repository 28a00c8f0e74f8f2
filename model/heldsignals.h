#pragma once

#include "model/outputsignal.h"
#include "model/project.h"

#include <QString>

#include <vector>

// The values a generated test (a pickup search, a time characteristic) holds on the signals it
// does not vary: an RMS and a phase per signal, indexed as the signal table orders them.

// A step's integer fields hold whole amperes and volts; only the zero-sequence current holds a
// fraction (as a float).
bool heldWhole(OutputSignal signal);

// A step playing the held values at `frequency` for `seconds`.
ManualStep stepOfHeldValues(const std::vector<double>& rms, const std::vector<qint16>& phase, float frequency,
                            double seconds);

// Why a held value cannot play as a step holds it ("Значение IA задаётся целым числом от 0"),
// empty when every one can.
QString heldValuesProblem(const std::vector<double>& rms);
