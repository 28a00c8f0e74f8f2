/*
 * Plays one test of a project on the crate and reports what came of it. The session works on the
 * loaded project itself, so its results land in the very test that is later printed and saved,
 * while a RunOutcome follows the steps as they start. Whether anything played then governs the
 * rest: stamping the results, keeping a run record, choosing what is shown and writing the file
 * back. That order matters, as the record and the saved file should hold stamped results. Messages
 * about files and arguments go to the error stream; an error of the run itself is part of the
 * result.
 */
#include "buildconfig.h"
#include "engine/resultreading.h"
#include "model/runoutcome.h"
#include "model/stepend.h"
#include "model/stepverdict.h"
#include "model/testverdict.h"
#include "record/runrecord.h"
#include "storage/filestamp.h"
#include "storage/projectcipher.h"
#include "storage/projectfile.h"
#include "tools/clicommand.h"
#include "tools/enginesession.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <cmath>

namespace {

const char kUsage[] = "run FILE.prj [--test N] [--save] [--json] [--key 0x...]\n"
                      "      runs test N (1 = the first; default the project's active test) on the crate;\n"
                      "      exit status 0: every assessed step passed, 3: a step failed, 1: the run failed";

// A run that ended without an error, in which an assessed step failed.
constexpr int kStepFailed = 3;

struct Options {
    QString file;
    int test = 0; // 1-based; 0 for the active test
    bool save = false;
    bool json = false;
    quint64 key = BuildConfig::kProjectKey;
};

QString parseOptions(const QStringList& args, Options& options)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (arg == QLatin1String("--test")) {
            bool ok = false;
            // With no value after --test, ok stays false, and toInt clears it for text that is no
            // number, so both end in the same message. "--test 0" is a number but fails the range
            // test. A number beyond the last test passes here and is caught once the project is
            // loaded.
            options.test = i + 1 < args.size() ? args.at(++i).toInt(&ok) : 0;
            if (!ok || options.test < 1)
                return QStringLiteral("--test needs a test number from 1");
        } else if (arg == QLatin1String("--save")) {
            options.save = true;
        } else if (arg == QLatin1String("--json")) {
            options.json = true;
        } else if (arg == QLatin1String("--key")) {
            if (++i == args.size() || !parseKeyOption(args.at(i), options.key))
                return QStringLiteral("--key needs a 64-bit hexadecimal value");
        } else if (arg.startsWith(QLatin1Char('-'))) {
            // Unlike in the project command, a lone "-" is refused here as well.
            return QStringLiteral("unknown option '%1'").arg(arg);
        } else if (options.file.isEmpty()) {
            options.file = arg;
        } else {
            return QStringLiteral("unexpected argument '%1'").arg(arg);
        }
    }
    return options.file.isEmpty() ? QStringLiteral("missing project file") : QString();
}

// The words are Russian for "off" and "on", and true is the "off" one. Both output forms use them,
// so text and JSON agree.
QString stateText(bool state)
{
    return state ? QStringLiteral("Откл") : QStringLiteral("Вкл");
}

// A count of 0 gives an empty array and leaves the pointer unread. Times keep their full precision
// here, while the text form rounds them.
QJsonArray recordsJson(const BlockState* states, qint32 count)
{
    QJsonArray records;
    for (qint32 i = 0; i < count; ++i) {
        records.append(QJsonObject{{"time", states[i].seconds()},
                                   {"state", states[i].state},
                                   {"text", stateText(states[i].state)}});
    }
    return records;
}

// Times are in seconds with three decimals, that is to the millisecond: 0.01234 prints as 0.012.
void printRecords(QTextStream& out, const BlockState* states, qint32 count)
{
    for (qint32 i = 0; i < count; ++i)
        out << "  " << QString::number(states[i].seconds(), 'f', 3) << "  " << stateText(states[i].state) << "\n";
}

// No verdict becomes null rather than an absent key, so a reader finds the field in either case.
QJsonValue verdictJson(const StepVerdict& verdict)
{
    switch (verdict.outcome) {
    case StepVerdict::Outcome::Pass: return QStringLiteral("pass");
    case StepVerdict::Outcome::Fail: return QStringLiteral("fail");
    case StepVerdict::Outcome::None: break;
    }
    return QJsonValue::Null;
}

// What an assessed step came to, in words; nothing for a step without an assessment.
void printVerdict(QTextStream& out, ExpectedChange expected, const StepVerdict& verdict)
{
    if (expected == ExpectedChange::Unassessed)
        return;
    // Must come before the line below, which knows just two words and would call a step without a
    // verdict "failed".
    if (!verdict.hasVerdict()) {
        out << "  no verdict: the step did not finish\n";
        return;
    }
    out << "  " << (verdict.outcome == StepVerdict::Outcome::Pass ? "passed" : "failed") << ": ";
    // The sign is turned into a word and the size printed without it: -3.2 for an expected trip
    // reads "trip 3.2 ms early", and exactly 0 reads "0.0 ms late". A failed step can carry a
    // deviation too, so the verdict stands in front.
    if (verdict.deviationMs) {
        const double ms = *verdict.deviationMs;
        out << (expected == ExpectedChange::Trip ? "trip" : "reset") << " "
            << QString::number(std::fabs(ms), 'f', 1) << " ms " << (ms < 0.0 ? "early" : "late") << "\n";
    } else if (verdict.changeTime) {
        // Without a deviation, a change time means the contact moved although no change was
        // wanted. With neither, the contact did not move, and the word already printed says
        // whether that was right.
        out << "a change at " << QString::number(*verdict.changeTime, 'f', 3) << " s where none was expected\n";
    } else {
        out << "no change\n";
    }
}

// How a step that ends on the contact ended: "contact" or "limit", and how long it played; both
// null until a run got through it. Other steps get neither field.
void addStepEnd(QJsonObject& object, const ManualStep& step, const StepEnd& end)
{
    if (!step.endsOnContact())
        return;
    object["end"] = end.kind == StepEnd::Kind::Contact ? QJsonValue(QStringLiteral("contact"))
                    : end.kind == StepEnd::Kind::Limit ? QJsonValue(QStringLiteral("limit"))
                                                       : QJsonValue(QJsonValue::Null);
    object["playedDuration"] = end.known() ? QJsonValue(end.playedSeconds) : QJsonValue(QJsonValue::Null);
}

QJsonValue optionalJson(const std::optional<double>& value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// A pickup search's findings: in primary units of the ramped signals, with the records of the
// levels at which the contact tripped and reset.
void addSearchJson(QJsonObject& result, const PickupSearch& search)
{
    // The ratio and the reason are derived from the search on the spot; the pickup, the drop-off
    // and their records are taken as the run stored them.
    const SearchVerdict verdict = SearchVerdict::of(search);
    const SearchResults& found = search.results;
    result["pickup"] = optionalJson(found.pickup);
    result["dropOff"] = optionalJson(found.dropOff);
    result["resetRatio"] = optionalJson(verdict.resetRatio);
    result["unit"] = search.unit();
    result["pickupRecords"] = recordsJson(found.pickupRecords.constData(), found.pickupRecords.size());
    result["dropOffRecords"] = recordsJson(found.dropOffRecords.constData(), found.dropOffRecords.size());
    // Written even when empty, whereas the text form leaves the line out.
    result["reason"] = verdict.reason;
}

QJsonValue pointVerdictJson(TimePointVerdict::Outcome outcome)
{
    switch (outcome) {
    case TimePointVerdict::Outcome::Pass: return QStringLiteral("pass");
    case TimePointVerdict::Outcome::Fail: return QStringLiteral("fail");
    case TimePointVerdict::Outcome::None: break;
    }
    return QJsonValue::Null;
}

// A time characteristic's points: the current played (primary A RMS), its multiple of the
// pickup, the operate time measured from the fault's start, the expected time (s), the deviation
// and the verdict; with the curve, multiplier and pickup of the stage tested.
void addTimeJson(QJsonObject& result, const TimeCharacteristic& timed)
{
    result["curve"] = QLatin1String(timeCurveInfo(timed.stage.curve).key);
    result["tms"] = timed.stage.tms;
    result["pickup"] = timed.stage.pickup;
    result["stage"] = timed.stage.name;
    QJsonArray points;
    for (int point = 0; point < timed.pointCount(); ++point) {
        const TimePointVerdict verdict = TimePointVerdict::of(timed, point);
        const TimePointResult* played = timed.result(point);
        // A point that was not played and one that played without a trip both have a null "time".
        // They are told apart by "playedDuration", which is null for the first and a number for
        // the second.
        points.append(QJsonObject{
            {"current", timed.current(point)},
            {"multiple", timed.multiple(point)},
            {"time", optionalJson(played ? played->operateSeconds() : std::nullopt)},
            {"expectedTime", optionalJson(timed.expectedSeconds(point))},
            {"deviationMs", optionalJson(verdict.deviationMs)},
            {"bandMs", verdict.bandMs},
            {"verdict", pointVerdictJson(verdict.outcome)},
            {"playedDuration", played ? QJsonValue(played->playedSeconds) : QJsonValue(QJsonValue::Null)},
            {"records", played ? recordsJson(played->records.constData(), played->records.size()) : QJsonArray()},
        });
    }
    result["points"] = points;
}

void printTime(QTextStream& out, const TimeCharacteristic& timed)
{
    for (int point = 0; point < timed.pointCount(); ++point) {
        const TimePointVerdict verdict = TimePointVerdict::of(timed, point);
        const TimePointResult* played = timed.result(point);
        // Empty in two cases, not played and no trip, which is why the lines below test played
        // first. In the other order an unplayed point would be reported as "no trip".
        const std::optional<double> measured = played ? played->operateSeconds() : std::nullopt;
        out << "point " << point + 1 << ": " << timed.current(point) << " A (" << timed.multiple(point) << " x pickup): ";
        if (!played)
            out << "not played\n";
        else if (!measured)
            out << "no trip\n";
        else
            out << QString::number(*measured, 'f', 4) << " s, expected "
                << QString::number(timed.expectedSeconds(point).value_or(0.0), 'f', 4) << " s, "
                << (verdict.outcome == TimePointVerdict::Outcome::Pass ? "passed" : "failed") << "\n";
    }
}

// What an entry of a time characteristic's run plays: "point 2 fault 2000 A", "point 2 pause".
QString timeEntryText(const TimeCharacteristic& timed, int code)
{
    // For this type of test the step number of the progress signal is a code that holds both the
    // point and its role. Points count from 0 inside and from 1 in the text.
    const int point = TimePointEntry::point(code);
    const QString prefix = QStringLiteral("point %1 ").arg(point + 1);
    switch (TimePointEntry::role(code)) {
    case TimePointEntry::Role::Fault: return prefix + QStringLiteral("fault %1 A").arg(timed.current(point));
    case TimePointEntry::Role::Pause: return prefix + QStringLiteral("pause");
    case TimePointEntry::Role::Prefault: break;
    }
    return prefix + QStringLiteral("pre-fault");
}

void printSearch(QTextStream& out, const PickupSearch& search)
{
    const SearchVerdict verdict = SearchVerdict::of(search);
    const SearchResults& found = search.results;
    const QString unit = search.unit();
    if (found.pickup) {
        out << "pickup: " << *found.pickup << " " << unit << "\n";
        printRecords(out, found.pickupRecords.constData(), found.pickupRecords.size());
    } else {
        out << "pickup: not found\n";
    }
    if (found.dropOff) {
        out << "drop-off: " << *found.dropOff << " " << unit << "\n";
        // A drop-off is reported as not found when the search was asked to look for one; otherwise
        // its absence says nothing and no line is printed.
        printRecords(out, found.dropOffRecords.constData(), found.dropOffRecords.size());
    } else if (search.findDropOff) {
        out << "drop-off: not found\n";
    }
    if (verdict.resetRatio)
        out << "reset ratio: " << QString::number(*verdict.resetRatio, 'f', 4) << "\n";
    if (!verdict.reason.isEmpty())
        out << "reason: " << verdict.reason << "\n";
}

// What an entry of a search's run plays: "up 1010 A", "back 950 A", "pre-fault".
QString searchEntryText(const PickupSearch& search, int code)
{
    // A level of 1010 A reads "ramp 1010 A" on the way to the pickup and "back 1010 A" on the
    // return. The pre-fault entry is printed without its value.
    const QString value = QStringLiteral("%1 %2").arg(search.level(SearchEntry::level(code))).arg(search.unit());
    switch (SearchEntry::role(code)) {
    case SearchEntry::Role::Ramp: return QStringLiteral("ramp ") + value;
    case SearchEntry::Role::Back: return QStringLiteral("back ") + value;
    case SearchEntry::Role::Prefault: break;
    }
    return QStringLiteral("pre-fault");
}

void printStepEnd(QTextStream& out, const StepEnd& end)
{
    // An end that is not known gets no line, so steps to which this does not apply print nothing
    // extra.
    if (!end.known())
        return;
    out << "  ended " << (end.kind == StepEnd::Kind::Contact ? "on the contact" : "on its limit") << " after "
        << end.secondsText() << " s\n";
}

void printResult(QTextStream& out, const TestVerdict& verdict)
{
    switch (verdict.summary) {
    case TestVerdict::Summary::Passed: out << "result: passed, every assessed step passed\n"; break;
    case TestVerdict::Summary::Failed:
        // A test can be summed up as failed with no step counted either way, and "0 of 0" would
        // tell the user nothing. With 3 passed and 1 failed the other branch prints "failed, 1 of
        // 4 assessed steps failed".
        if (verdict.passed + verdict.failed == 0) {
            out << "result: failed\n";
            break;
        }
        out << "result: failed, " << verdict.failed << " of " << verdict.passed + verdict.failed
            << " assessed steps failed\n";
        break;
    case TestVerdict::Summary::Interrupted: out << "result: interrupted\n"; break;
    // These two carry neither a pass nor a failure, so no result line is printed for them.
    case TestVerdict::Summary::Results:
    case TestVerdict::Summary::NoResults: break;
    }
}

int run(const QStringList& args, QTextStream& out, QTextStream& err)
{
    Options options;
    const QString problem = parseOptions(args, options);
    if (!problem.isEmpty()) {
        err << "relvex-cli run: " << problem << "\nUsage: relvex-cli " << kUsage << "\n";
        return 2;
    }
    const ProjectCipher cipher(options.key);
    // Taken before the read: a change between the two makes the file look changed, never the
    // other way round.
    const FileStamp loadedStamp = FileStamp::of(options.file, ProjectFile::kMaxFileSize);
    Project project;
    RegularFile::ReadResult read = RegularFile::ReadResult::Read;
    const ProjectFile::LoadResult loaded = ProjectFile::load(options.file, cipher, project, &read);
    // A file that cannot be opened is let through to the switch below, which has its own message
    // for it. Other read failures are described here and end with status 2.
    if (read != RegularFile::ReadResult::Read && read != RegularFile::ReadResult::CannotOpen) {
        err << "relvex-cli run: "
            << RegularFile::describe(read, options.file, ProjectFile::kMaxFileSize, QStringLiteral("a project file"))
            << "\n";
        return 2;
    }
    switch (loaded) {
    case ProjectFile::LoadResult::Loaded:
        break;
    case ProjectFile::LoadResult::CannotOpen:
        err << "relvex-cli run: cannot open " << options.file << "\n";
        return 2;
    case ProjectFile::LoadResult::Damaged:
        // The arguments were right; the run failed on what the file holds.
        err << "relvex-cli run: " << options.file << " is damaged or not a project file of this key\n";
        return 1;
    }
    // Kept because --test replaces the index in the loaded project. It is put back before saving,
    // so that running another test does not change which one the file calls active.
    const qint32 activeTestIndex = project.activeTestIndex;
    if (options.test > 0)
        project.activeTestIndex = options.test - 1;
    // This pointer is used to the end of the function, after the run as well, so the project's
    // list of tests must not be changed in between.
    Test* test = project.activeTest();
    if (!test) {
        err << "relvex-cli run: the project has no test " << (options.test > 0 ? options.test : project.activeTestIndex + 1)
            << "\n";
        return 2;
    }
    // The test's earlier results stay unless something of it plays, as in the window.
    RunOutcome outcome;
    // Has to come before the run, while the test still holds its earlier results, and is closed by
    // end() below.
    outcome.begin(project, project.activeTestIndex);

    const EngineConfig config = EngineSession::programConfig();
    EngineSession session(&project, config);
    QString error;
    // Connected in both output modes, because this is how the outcome learns which steps began to
    // play. The lambda holds a reference to outcome, which is declared before the session and
    // therefore outlives it.
    QObject::connect(&session, &EngineSession::progress, [&outcome](int step, int) { outcome.stepStarted(step); });
    // Taken before discovery, so the start kept in the run record is slightly earlier than the
    // first step.
    const QDateTime start = QDateTime::currentDateTime();
    // A server that gives no answer and a crate without a usable master end the same way: nothing
    // is played and the session words the problem. The code below still runs, so JSON output stays
    // complete.
    if (!session.discover() || !session.engine().masterAvailable()) {
        error = session.hardwareProblem();
    } else {
        // In JSON mode neither printing handler is connected, so standard output carries the one
        // document and nothing else.
        if (!options.json) {
            // A line as each step begins to play and one when the run has played to its end; the
            // percentages in between are the window's.
            const PickupSearch* search = test->search();
            const TimeCharacteristic* timed = test->timeCharacteristic();
            QObject::connect(&session, &EngineSession::progress, [&out, search, timed, printed = -1](int step, int percent) mutable {
                // printed lives in the lambda between calls and starts at -1, so step 0 gets its
                // line. The calls (0, 0%), (0, 30%), (1, 50%) and (1, 100%) print all but the
                // second.
                if (step == printed && percent < 100)
                    return;
                printed = step;
                out << (search  ? searchEntryText(*search, step)
                        : timed ? timeEntryText(*timed, step)
                                : QStringLiteral("step %1").arg(step + 1))
                    << ": " << percent << "%\n";
                // The stream is buffered; without the flush the lines would appear in a batch
                // rather than as the run goes on.
                out.flush();
            });
            // A long recording's check takes a while before anything plays: a line at its
            // start, at every tenth and at its end, so that the wait is seen to move.
            QObject::connect(&session, &EngineSession::recordingCheck, [&out, printed = -1](int percent) mutable {
                const int tenth = percent / 10;
                if (tenth == printed)
                    return;
                printed = tenth;
                out << "checking the recording: " << tenth * 10 << "%\n";
                out.flush();
            });
        }
        // The results and the error are read straight after this call, so it has to return after
        // the run has ended, not when it has started.
        session.run();
        error = session.error();
        // The step it failed in keeps no verdict, and later ones have no records.
        if (!error.isEmpty())
            outcome.failed();
    }
    // Comes after failed(), so that an error is already known when the outcome is settled. The
    // answer decides whether results are stamped, recorded, shown and saved.
    const bool played = outcome.end(project);
    // The run's results, and the mark of a step an error cut short before any record, hold on
    // what the test and the settings are now, read with the debounce the run read the contact with.
    if (played)
        test->stampAllResults(project.settings, resultContextReadWith(config.blockStateIgnoreTime));

    // Placed after the stamping, so the record is made from results that already carry their
    // context. With nothing played a default Kept stands in and no record is attempted.
    const RunRecord::Kept record =
        played ? RunRecord::keep(project, project.activeTestIndex, options.file, start) : RunRecord::Kept();
    // Failure and success are tested separately. An outcome that is neither leaves the path empty
    // and raises no error, so the output does not mention a record.
    const bool recordFailed = record.outcome == RunRecord::Kept::Outcome::Failed;
    const QString recordPath = record.outcome == RunRecord::Kept::Outcome::Written ? record.configurationPath : QString();
    // What is printed is this run's: a run that played nothing recorded nothing and passed
    // nothing, whatever earlier results the test keeps for its file.
    Test nothingRecorded = *test;
    // The reset is done on the copy; the test in the project keeps its earlier results.
    if (!played)
        nothingRecorded.resetResults();
    // Everything printed below, and the verdict behind the exit status, goes through this
    // reference. Reading test directly there would bring back old results after a run that played
    // nothing.
    const Test& shown = played ? *test : nothingRecorded;
    const TestVerdict testVerdict = TestVerdict::of(shown);

    if (options.json) {
        // "error" is present in a good run too, as an empty string.
        QJsonObject result{{"test", QString::fromUtf8(shown.name)}, {"error", error}};
        if (shown.type() == TestType::Manual) {
            QJsonArray steps;
            for (quint16 i = 0; i < shown.stepCount(); ++i) {
                const ManualStep& step = *shown.step(i);
                const StepVerdict verdict = StepVerdict::of(shown, i);
                QJsonObject stepObject{{"index", int(i)},
                                       {"records", recordsJson(step.blockStates, step.blockStatesCount)},
                                       {"verdict", verdictJson(verdict)},
                                       {"deviationMs", verdict.deviationMs ? QJsonValue(*verdict.deviationMs)
                                                                           : QJsonValue(QJsonValue::Null)}};
                addStepEnd(stepObject, step, StepEnd::of(shown, i));
                steps.append(stepObject);
            }
            result["steps"] = steps;
        } else if (const PickupSearch* search = shown.search()) {
            addSearchJson(result, *search);
        } else if (const TimeCharacteristic* timed = shown.timeCharacteristic()) {
            addTimeJson(result, *timed);
        } else if (const ComtradeSignal* signal = shown.comtrade()) {
            // A recording has one assessment for the whole of it, put into a "steps" array with a
            // single entry at index 0, so that a reader of manual tests finds the same fields.
            const StepVerdict verdict = StepVerdict::of(shown, 0);
            result["steps"] = QJsonArray{QJsonObject{
                {"index", 0},
                {"records", recordsJson(signal->blockStates, signal->blockStatesCount)},
                {"verdict", verdictJson(verdict)},
                {"deviationMs", verdict.deviationMs ? QJsonValue(*verdict.deviationMs) : QJsonValue(QJsonValue::Null)}}};
        }
        result["result"] = testVerdict.text();
        // Left out when no record was written, so here the key's presence is the sign, unlike
        // "error".
        if (!recordPath.isEmpty())
            result["record"] = recordPath;
        out << QJsonDocument(result).toJson(QJsonDocument::Indented);
    } else {
        if (shown.type() == TestType::Manual) {
            for (quint16 i = 0; i < shown.stepCount(); ++i) {
                const ManualStep& step = *shown.step(i);
                out << "step " << i + 1 << ":\n";
                printRecords(out, step.blockStates, step.blockStatesCount);
                printVerdict(out, step.expectedChange, StepVerdict::of(shown, i));
                printStepEnd(out, StepEnd::of(shown, i));
            }
            printResult(out, testVerdict);
        } else if (const PickupSearch* search = shown.search()) {
            printSearch(out, *search);
            printResult(out, testVerdict);
        } else if (const TimeCharacteristic* timed = shown.timeCharacteristic()) {
            printTime(out, *timed);
            printResult(out, testVerdict);
        } else if (const ComtradeSignal* signal = shown.comtrade()) {
            out << "recording:\n";
            printRecords(out, signal->blockStates, signal->blockStatesCount);
            printVerdict(out, signal->expectedChange, StepVerdict::of(shown, 0));
            // Without an expected change there is nothing to pass or fail: printVerdict has stayed
            // silent, and the result line is held back as well.
            if (signal->expectedChange != ExpectedChange::Unassessed)
                printResult(out, testVerdict);
        }
        if (!error.isEmpty())
            out << "error: " << error << "\n";
        if (!recordPath.isEmpty())
            out << "record: " << recordPath << "\n";
    }
    // Reported on the error stream in both output modes. It does not stop the save below, but the
    // status becomes 1 at the end.
    if (recordFailed)
        err << "relvex-cli run: the run record could not be written: "
            << RegularFile::describe(record.failure, record.configurationPath, record.reason) << "\n";

    // The results of a run that ended early are kept as well, as the window keeps them; what
    // another program wrote to the file during the run is not written over. A run that played
    // nothing changed nothing: the file keeps every byte.
    if (options.save && !played)
        err << "relvex-cli run: nothing played; " << options.file << " is left as it was\n";
    if (options.save && played) {
        // The stamp is taken anew and compared with the one from before the load. On a difference
        // the results have already been printed, but the file is left alone and the status is 1.
        if (FileStamp::of(options.file, ProjectFile::kMaxFileSize) != loadedStamp) {
            err << "relvex-cli run: the results were not saved: " << options.file
                << " was changed by another program during the run; it is left as it is\n";
            return 1;
        }
        // Undoes what --test changed, so the file keeps its own choice of active test.
        project.activeTestIndex = activeTestIndex;
        QString reason;
        const ProjectFile::SaveResult saved = ProjectFile::save(project, cipher, options.file, &reason);
        if (saved != ProjectFile::SaveResult::Saved) {
            err << "relvex-cli run: the results were not saved: " << ProjectFile::describe(saved, options.file, reason)
                << "\n";
            return 1;
        }
    }
    // Tested after the save, so that the results of a run that ended early still reach the file.
    // It also outranks a failed step: a run with both an error and a failed step ends with 1, not
    // 3.
    if (!error.isEmpty() || recordFailed)
        return 1;
    // Status 3 is kept for a run that worked but whose test failed. An interrupted or unassessed
    // test without an error ends with 0.
    return testVerdict.summary == TestVerdict::Summary::Failed ? kStepFailed : 0;
}

} // namespace

RELVEX_CLI_COMMAND(run, "run", kUsage, run);
