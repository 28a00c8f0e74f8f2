#pragma once

#include <QMetaType>
#include <QString>
#include <QTime>

// What a search for the crate and its modules ended with, for the status line: every outcome
// has a text that says what happened.
struct HardwareReport {
    enum class Outcome {
        ServerUnreachable,   // the crate server did not answer
        CrateListUnreadable, // the server answered, but not with its list of crates
        NoCrate,             // the list holds no crate
        CrateRefused,        // no crate in the list could be opened
        NoModules,           // the crate holds no VMK70 module
        ModulesUnusable,     // its VMK70 modules could not be opened, or are too old
        MasterOnly,
        MasterAndSlave,
    };

    Outcome outcome = Outcome::ServerUnreachable;
    QString crateSerial;  // the crate used, or the last one tried
    QString masterSerial;
    QString slaveSerial;

    QString statusText() const;
    // Whether a master module was found: a test can play.
    bool masterFound() const { return outcome == Outcome::MasterOnly || outcome == Outcome::MasterAndSlave; }
    // The status line while the link to the crate is lost: "Связь с крейтом … потеряна", what the
    // last search found (its statusText; empty before the first), and when the next begins.
    static QString linkLostText(const QString& crateSerial, const QString& lastSearch, const QTime& nextSearch);
    // Whether the crate serial and the two modules found say it all (no crate, or a crate with
    // its modules or without any): the outcomes the engine also reports with readyCrate.
    bool describedBySlots() const;
};

Q_DECLARE_METATYPE(HardwareReport)
