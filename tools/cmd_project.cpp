/*
 * Inspects and converts project files without the window. The four actions take two routes: info
 * and normalize load the file into a Project, while decode and encode pass bytes through the
 * cipher and do not check that the document makes a valid project. Output goes to standard output
 * unless encode is given a file name, and messages go to the error stream. Wrong arguments end
 * with status 2, later failures with 1.
 */
#include "buildconfig.h"
#include "engine/resultreading.h"
#include "storage/projectcipher.h"
#include "storage/projectdocument.h"
#include "storage/projectfile.h"
#include "storage/regularfile.h"
#include "tools/clicommand.h"
#include "tools/terminaltext.h"
#include "tools/warningcollector.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <cstdio>

namespace {

const char kUsage[] =
    "project decode FILE.prj | info FILE.prj [--json] | normalize FILE.prj | encode FILE.json [-o FILE]\n"
    "      each also takes --key 0x... in place of the build's key";

// An empty input or output means that none was given; an empty output sends the envelope of encode
// to standard output.
struct Options {
    QString action;
    QString input;
    QString output;
    bool json = false;
    quint64 key = BuildConfig::kProjectKey;
};

// Returns an empty string when the arguments make a command, else what is wrong with them.
QString parseOptions(const QStringList& args, Options& options)
{
    static const QStringList kActions = {QStringLiteral("decode"), QStringLiteral("encode"),
                                         QStringLiteral("info"), QStringLiteral("normalize")};
    if (args.isEmpty())
        return QStringLiteral("missing action");
    // Stored before the options are read, because -o and --json are accepted or refused by action:
    // "info FILE -o X" ends as unknown option '-o'.
    options.action = args.first();
    if (!kActions.contains(options.action))
        return QStringLiteral("unknown action '%1'").arg(options.action);

    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (arg == QLatin1String("--key")) {
            // The increment moves on to the value. When --key is the last argument, i now equals
            // the size and the short circuit keeps at(i) from reading past the end.
            if (++i == args.size() || !parseKeyOption(args.at(i), options.key))
                return QStringLiteral("--key needs a 64-bit hexadecimal value");
        } else if (arg == QLatin1String("-o") && options.action == QLatin1String("encode")) {
            // The next argument is taken as the file name as it stands, even when it begins with a
            // dash.
            if (++i == args.size())
                return QStringLiteral("-o needs a file name");
            options.output = args.at(i);
        } else if (arg == QLatin1String("--json") && options.action == QLatin1String("info")) {
            options.json = true;
        } else if (arg.startsWith(QLatin1Char('-')) && arg.size() > 1) {
            // An option that belongs to another action ends here too. A lone "-" does not, because
            // of the size test, and is taken as a file name.
            return QStringLiteral("unknown option '%1'").arg(arg);
        } else if (options.input.isEmpty()) {
            options.input = arg;
        } else {
            return QStringLiteral("unexpected argument '%1'").arg(arg);
        }
    }
    if (options.input.isEmpty())
        return QStringLiteral("missing file name");
    return {};
}

int fail(QTextStream& err, const QString& message)
{
    err << "relvex-cli project: " << message << "\n";
    return 1;
}

// One message covers three causes, since the callers learn just that the content could not be
// read. Text gathered by the collector, if there is any, follows in brackets as the more exact
// reason.
int damaged(QTextStream& err, const Options& options, const WarningCollector& warnings)
{
    QString message = QStringLiteral("%1: not a project file, damaged, or written under another key")
                          .arg(options.input);
    if (!warnings.text().isEmpty())
        message += QStringLiteral(" (%1)").arg(warnings.text());
    return fail(err, message);
}

// The input of decode is an envelope, that of encode the document that goes into one: neither
// can be longer than the cipher will ever open again.
bool readInput(const Options& options, QByteArray& bytes, QString& error)
{
    // Reached for decode and encode alone, so anything that is not decode is encode here.
    const bool envelope = options.action == QLatin1String("decode");
    const qint64 limit = envelope ? ProjectFile::kMaxFileSize : ProjectCipher::kMaxInflatedSize;
    const RegularFile::ReadResult result = RegularFile::read(options.input, limit, bytes);
    if (result == RegularFile::ReadResult::Read)
        return true;
    error = RegularFile::describe(result, options.input, limit,
                                  envelope ? QStringLiteral("a project file") : QStringLiteral("a project document"));
    return false;
}

// Envelopes and documents go out byte for byte, past the text stream and its codec.
int writeRaw(const QByteArray& bytes, QTextStream& out, QTextStream& err)
{
    // Text still waiting in the stream must go out first, or it would land after the raw bytes,
    // which take another way to the same output.
    out.flush();
    // A QFile opened on an existing FILE handle does not close it when destroyed, so stdout stays
    // usable for the caller.
    QFile stdoutFile;
    // A short write counts as a failure, and so does a failed flush, because an error on buffered
    // bytes may not show before they are pushed out.
    if (!stdoutFile.open(stdout, QIODevice::WriteOnly) || stdoutFile.write(bytes) != bytes.size()
        || !stdoutFile.flush())
        return fail(err, QStringLiteral("cannot write to standard output"));
    return 0;
}

// The switch has no default, which lets a compiler warn when a type is added without a word for
// it; the last return serves values outside the enumeration. Both the JSON and the text form of
// info print these words.
const char* typeName(TestType type)
{
    switch (type) {
    case TestType::Manual: return "manual";
    case TestType::Comtrade: return "comtrade";
    case TestType::Search: return "search";
    case TestType::TimeCharacteristic: return "timeCharacteristic";
    case TestType::None: return "none";
    }
    return "none";
}

// A recording is judged by the records on its signal, any other test by its steps, where the first
// one with a record settles it. A test without steps has no results.
bool hasResults(const Test& test)
{
    if (const ComtradeSignal* signal = test.comtrade())
        return signal->blockStatesCount > 0;
    for (quint16 i = 0; i < test.stepCount(); ++i) {
        if (test.step(i)->blockStatesCount > 0)
            return true;
    }
    return false;
}

// JSON leaves as UTF-8 bytes through writeRaw, so a failed write is noticed. In the text form,
// strings from the file pass through terminalText first; JSON does not need that, as its writer
// escapes control characters.
int printInfo(const Project& project, bool json, QTextStream& out, QTextStream& err)
{
    if (json) {
        QJsonArray tests;
        for (const Test& test : project.tests) {
            QJsonObject item;
            item.insert(QStringLiteral("name"), QString::fromUtf8(test.name));
            item.insert(QStringLiteral("type"), QLatin1String(typeName(test.type())));
            item.insert(QStringLiteral("steps"), test.stepCount());
            item.insert(QStringLiteral("hasResults"), hasResults(test));
            tests.append(item);
        }
        QJsonObject root;
        root.insert(QStringLiteral("name"), QString::fromUtf8(project.name));
        root.insert(QStringLiteral("uuid"), project.uuid);
        root.insert(QStringLiteral("tests"), tests);
        return writeRaw(QJsonDocument(root).toJson(QJsonDocument::Indented), out, err);
    }
    out << "Name: " << terminalText(QString::fromUtf8(project.name)) << "\n"
        << "UUID: " << terminalText(project.uuid) << "\n"
        << "Tests: " << project.tests.size() << "\n";
    // Raised before it is printed, so the list starts at 1 and its numbers are those that --test
    // of the run command takes.
    int number = 0;
    for (const Test& test : project.tests) {
        out << ++number << ". " << terminalText(QString::fromUtf8(test.name)) << " | " << typeName(test.type())
            << " | " << test.stepCount() << (test.stepCount() == 1 ? " step" : " steps") << " | "
            << (hasResults(test) ? "results" : "no results") << "\n";
    }
    return 0;
}

int runProject(const QStringList& args, QTextStream& out, QTextStream& err)
{
    Options options;
    const QString problem = parseOptions(args, options);
    if (!problem.isEmpty()) {
        err << "relvex-cli project: " << problem << "\nUsage: relvex-cli " << kUsage << "\n";
        return 2;
    }

    const ProjectCipher cipher(options.key);
    // Created before anything is loaded or decrypted and kept to the end of the function, so that
    // damaged() can quote what was gathered on the way.
    const WarningCollector warnings;

    if (options.action == QLatin1String("info") || options.action == QLatin1String("normalize")) {
        Project project;
        RegularFile::ReadResult read = RegularFile::ReadResult::Read;
        const ProjectFile::LoadResult loaded = ProjectFile::load(options.input, cipher, project, &read);
        // The read result is looked at before the load result because it can name the cause more
        // exactly, with the size limit at hand for the message.
        if (read != RegularFile::ReadResult::Read)
            return fail(err, RegularFile::describe(read, options.input, ProjectFile::kMaxFileSize,
                                                   QStringLiteral("a project file")));
        switch (loaded) {
        case ProjectFile::LoadResult::CannotOpen:
            return fail(err, QStringLiteral("cannot open %1").arg(options.input));
        case ProjectFile::LoadResult::Damaged:
            return damaged(err, options, warnings);
        case ProjectFile::LoadResult::Loaded:
            break;
        }
        // What the file says, byte for byte, is normalize's; info says what results hold.
        if (options.action == QLatin1String("info")) {
            keepResultsReadHere(project, std::nullopt);
            return printInfo(project, options.json, out, err);
        }
        // The loaded project is written out as document text, not encrypted, and the input file is
        // left alone. Passing its output to encode gives a project file again.
        return writeRaw(ProjectDocument::toText(project), out, err);
    }

    // Checked before anything is read or written. Only encode can have an output here, since
    // parseOptions refuses -o for the other actions.
    if (!options.output.isEmpty() && RegularFile::sameFile(options.output, options.input))
        return fail(err, QStringLiteral("refusing to write %1: it is the input %2 itself; nothing was written")
                             .arg(options.output, options.input));
    QByteArray input;
    QString error;
    if (!readInput(options, input, error))
        return fail(err, error);

    if (options.action == QLatin1String("decode")) {
        // An empty result is the sign of failure, so there is no separate error value to look at.
        const QByteArray plaintext = cipher.decrypt(input);
        if (plaintext.isEmpty())
            return damaged(err, options, warnings);
        return writeRaw(plaintext, out, err);
    }

    const QByteArray envelope = cipher.encrypt(input);
    if (envelope.isEmpty())
        return fail(err, QStringLiteral("%1 could not be encrypted; nothing was written").arg(options.input));
    if (options.output.isEmpty())
        return writeRaw(envelope, out, err);
    QString reason;
    const RegularFile::WriteResult written = RegularFile::write(options.output, envelope, &reason);
    if (written != RegularFile::WriteResult::Written)
        return fail(err, RegularFile::describe(written, options.output, reason));
    return 0;
}

} // namespace

RELVEX_CLI_COMMAND(project, "project", kUsage, runProject);
