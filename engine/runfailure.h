#pragma once

#include "synth/syntherror.h"

#include <QString>

#include <optional>

// Why a run could not play or did not play to its end: what failed, the text the user is shown in
// "Ошибка в тесте" (testError) and the technical text behind it. Every stage of a run
// (configuration, the signal's checks, the start, the sends, the input) reports its failure as
// one of these, and an empty optional is success; the texts are made here, in one place. The
// message is Russian and says what to do; the details keep what the program has always logged
// ("Configure error (Vmk70 module, master): (-4):fromLocal8bit: …"), for the log and the message
// box's «Подробности», and are empty where the message says it all.
struct RunFailure {
    enum class Kind {
        Configuration, // a module refused its configuration or reports what cannot be played
        NoCrate,       // no crate with a master module is there to play on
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
    QString details;

    // The module refused its configuration with the library's code: the message says what the
    // code means for the user, the details are "Configure error (Vmk70 module, master): " and
    // the library's text (errorText).
    static RunFailure configuration(const char* role, int code);
    // The module reports what cannot be played (ModuleLimits::runProblem): the details are
    // "Configure error (Vmk70 module, master): " and the problem.
    static RunFailure configuration(const char* role, const QString& problem);
    // "Крейт не найден, тест не запущен. …", with what to do.
    static RunFailure noCrate();
    static RunFailure missingModule(const QString& message);
    // `details`: what the message leaves out, e.g. the reader's reason a recording was refused.
    static RunFailure signal(const SynthError& error, const QString& details = QString());
    // "Невозможен синхронный запуск модулей" with a slave, "Невозможно запустить модуль" without.
    static RunFailure start(bool withSlave);
    // Details "Master data send error -4" for a refused send, "Slave too long pack, sent 3 of 9"
    // for a short one.
    static RunFailure send(const char* module, int result, int requested);
    static RunFailure notEnoughPerformance();
    static RunFailure inputNotReady();
    // The input's connection broke while the run played (the library's code): "Связь с крейтом
    // потеряна, тест прерван. …", details "Input data not ready" with the library's text.
    static RunFailure linkLost(int code);
    // What was thrown; to be called inside a catch block.
    static RunFailure thrown();

    // The message and, below it, the details: for the log and the command line.
    QString fullText() const { return fullText(message, details); }
    static QString fullText(const QString& message, const QString& details);
};

// The outcome of a stage of a run: nothing, or why it failed.
using RunResult = std::optional<RunFailure>;
