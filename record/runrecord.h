#pragma once

#include "model/project.h"
#include "storage/regularfile.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

// The record of a manual test's run: what it played and what the block contact did, as a
// COMTRADE 1999 BINARY pair beside the project file. The ten signals are the primary
// quantities of the steps (amperes and volts, before any sensor's differentiation or
// inversion, see PrimarySignal) at the project's rate, named as a COMTRADE test in Relvex finds
// them ("IA" … "UT", the names of the outputs); the contact is the digital channel "contact",
// 1 for "Откл"; the first sample is the run's start and the trigger. Each step lies where it
// played in the run and lasts as long as it played there.
namespace RunRecord {

// A step the run set up, and how many samples of 48 kHz it played.
struct PlayedStep {
    quint16 index = 0;
    qint64 samples = 0;
};

// The steps the last run of the test played, in order, each with what it played
// (RunTimeline): a step that ended on the contact up to where it ended, the step a stop cut
// short up to where it stopped (for a result kept before that was counted, up to its last
// contact record), and nothing after it. Each starts where the one before it ended.
std::vector<PlayedStep> playedSteps(const Test& test);

// "<folder of the project file>/<its base name>-<test number>-<yyyyMMdd-HHmmss>", without an
// extension; where a .cfg or .dat of that name is there already (two runs in one second), the
// first of "-2", "-3", … after the time that is free of both, so no record replaces another.
QString basePath(const QString& projectFile, int testIndex, const QDateTime& start);

// What became of the record of a run.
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

// Writes "<basePath>.dat" as the signal is made again, a block at a time, then "<basePath>.cfg";
// the first failure is returned, and a .dat that was not written whole is not left behind.
// NotWanted for a test that is not a manual test or a rate records do not take, NothingPlayed
// for a run that played nothing. The contact of each step follows its records: the state at its
// start, then each change from the sample it was recorded at.
Kept write(const Test& test, int testIndex, int rate, const QDateTime& start, const std::vector<PlayedStep>& played,
           const QString& basePath);

// What keeping the record of a run needs, taken from the project as the run ends: a copy, so
// that the record can be written on another thread while the project goes on changing.
struct Job {
    std::optional<Kept::Outcome> declined; // nothing is written, for this reason
    Test test;
    int testIndex = -1;
    int rate = 0;
    QDateTime start;
    QString projectFile; // the record goes beside it, under the first free name when written
};

// At the end of a run of the test at testIndex (its results stored, an interruption marked):
// the record to write beside the project file when the project's setting asks for one.
Job jobFor(const Project& project, int testIndex, const QString& projectFile, const QDateTime& start);
// Writes it; on any thread.
Kept keep(const Job& job);
Kept keep(const Project& project, int testIndex, const QString& projectFile, const QDateTime& start);

} // namespace RunRecord
