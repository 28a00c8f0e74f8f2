#pragma once

#include <QString>

// Why a step could not be turned into DAC blocks. The message is what the run reports.
struct SynthError {
    enum class Kind { Runtime, OutOfRange };

    Kind kind = Kind::Runtime;
    QString message;
};
