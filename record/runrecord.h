#pragma once

#include "model/project.h"
#include "storage/regularfile.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <vector>

// The record of a manual test's run: what it played and what the block contact did, as a
// COMTRADE 1999 BINARY pair beside the project file. The ten signals are the primary
// quantities of the steps (amperes and volts, before any sensor's differentiation or
// inversion, see PrimarySignal) at the project's rate, named as a COMTRADE test in Relvex finds
// them ("IA" … "UT", the names of the outputs); the contact is the digital channel "contact",
// 1 for "Откл"; the first sample is the run's start and the trigger.
namespace RunRecord {

// A step the run set up, and how many samples of 48 kHz it played.
struct PlayedStep {
    quint16 index = 0;
    qint64 samples = 0;
};

struct Files {
    QByteArray configuration;
    QByteArray data;
    bool isEmpty() const { return data.isEmpty(); }
};

// The steps a run of the test sets up, in order, each with its planned length. Where the last
// run was stopped or failed, the step it ended in counts up to its last contact record (when
// it ended is known no better) and later steps not at all. A caller that knows the real
// lengths builds the list itself.
std::vector<PlayedStep> playedSteps(const Test& test);

// Empty files for a test that is not a manual test or a run that played nothing. The contact
// of each step follows its records: the state at its start, then each change from the sample
// it was recorded at.
Files make(const Test& test, int testIndex, int rate, const QDateTime& start, const std::vector<PlayedStep>& played);

// "<folder of the project file>/<its base name>-<test number>-<yyyyMMdd-HHmmss>", without an
// extension; where a .cfg or .dat of that name is there already (two runs in one second), the
// first of "-2", "-3", … after the time that is free of both, so no record replaces another.
QString basePath(const QString& projectFile, int testIndex, const QDateTime& start);

// Writes "<basePath>.cfg" and "<basePath>.dat" under a name basePath() found free; the first
// failure is returned, with the system's reason in `reason` when given, and a data file already
// written for it is removed.
RegularFile::WriteResult save(const Files& files, const QString& basePath, QString* reason = nullptr);

// What became of the record of a run that has just ended.
struct Kept {
    enum class Outcome {
        NotWanted,     // the project does not keep records, or the test is no manual test
        NoProjectFile, // the project has no file yet to put it beside
        NothingPlayed,
        Written,
        Failed,
    };
    Outcome outcome = Outcome::NotWanted;
    QString configurationPath; // the .cfg written, or the one that failed
    RegularFile::WriteResult failure = RegularFile::WriteResult::Written;
    QString reason; // the system's reason for the failure
};

// At the end of a run of the test at testIndex (its results stored, an interruption marked):
// writes the record beside the project file when the project's setting asks for it.
Kept keep(const Project& project, int testIndex, const QString& projectFile, const QDateTime& start);

} // namespace RunRecord
