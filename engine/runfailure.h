#pragma once

#include "synth/syntherror.h"

#include <QString>

#include <optional>

// Why a run could not play or did not play to its end: what failed and the text the user is
// shown in "Ошибка в тесте" (testError). Every stage of a run (configuration, the signal's
// checks, the start, the sends, the input) reports its failure as one of these, and an empty
// optional is success; the texts are made here, in one place, and stay what the program has
// always shown: Russian where the user can act on them, fixed English for technical failures.
struct RunFailure {
    enum class Kind {
        Configuration, // a module refused its configuration or reports what cannot be played
        MissingModule, // the test uses outputs of a module the crate does not give
        Signal,        // the signal's checks refused a step or the recording
        Start,         // the modules did not start, or there was nothing to start them on
        Send,          // a module refused or cut short a block
        Performance,   // the sender fell behind what the modules play
        Input,         // the digital input did not arrive in time
        Unexpected,    // something was thrown
    };

    Kind kind = Kind::Unexpected;
    QString message;

    // "Configure error (Vmk70 module, master): …" with what the module refused.
    static RunFailure configuration(const char* role, const QString& problem);
    static RunFailure missingModule(const QString& message);
    static RunFailure signal(const SynthError& error);
    // "Невозможен синхронный запуск модулей" with a slave, "Невозможно запустить модуль" without.
    static RunFailure start(bool withSlave);
    // "Master data send error -4" for a refused send, "Slave too long pack, sent 3 of 9" for a
    // short one.
    static RunFailure send(const char* module, int result, int requested);
    static RunFailure notEnoughPerformance();
    static RunFailure inputNotReady();
    // What was thrown; to be called inside a catch block.
    static RunFailure thrown();
};

// The outcome of a stage of a run: nothing, or why it failed.
using RunResult = std::optional<RunFailure>;
