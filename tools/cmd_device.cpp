/*
 * Loads a project and prints, as JSON, the simulated device that its test object describes.
 * runDevice() parses the options, loads the project and validates the test object before the
 * description is made, so the standard output stays empty unless all of these succeed. Wrong
 * arguments give status 2; a failed load, a missing test object or an invalid one gives 1.
 */
#include "buildconfig.h"
#include "engine/devicedescription.h"
#include "tools/clicommand.h"
#include "tools/projectoutput.h"

#include <QJsonDocument>
#include <QTextStream>

namespace {

const char kUsage[] = "device FILE.prj [--key 0x...]\n"
                      "      prints the simulated device set as the project's test object (JSON, as a crate file's\n"
                      "      \"device\" and the device control request take it)";

// Returns the failure status itself, so a caller can report and leave in one statement.
int fail(QTextStream& err, const QString& message)
{
    err << "relvex-cli device: " << message << "\n";
    return 1;
}

QString stageName(const TestObject& object, int stage)
{
    // A negative number means the problem concerns the object as a whole. Other numbers index the
    // stages directly and must be in range.
    if (stage < 0)
        return QStringLiteral("test object");
    const QString name = object.stages[size_t(stage)].name;
    // Stages are counted from 1 for the reader: index 0 named "A" gives "stage 1 (A)", and without
    // a name "stage 1".
    return QStringLiteral("stage %1%2").arg(stage + 1).arg(name.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(name));
}

// The project and its key; the output is the standard output.
QString parseOptions(const QStringList& args, ProjectOutput::Options& options)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (arg == QLatin1String("--key")) {
            // The size test must come first, since it keeps args.at() from reading past the end
            // when --key is the last argument.
            if (++i == args.size() || !parseKeyOption(args.at(i), options.key))
                return QStringLiteral("--key needs a 64-bit hexadecimal value");
        } else if (arg.startsWith(QLatin1Char('-')) && arg.size() > 1) {
            return QStringLiteral("unknown option '%1'").arg(arg);
        } else if (!options.project.isEmpty()) {
            return QStringLiteral("unexpected argument '%1'").arg(arg);
        } else {
            options.project = arg;
        }
    }
    return options.project.isEmpty() ? QStringLiteral("missing project file") : QString();
}

int runDevice(const QStringList& args, QTextStream& out, QTextStream& err)
{
    ProjectOutput::Options options;
    // Set before parsing, so that --key replaces it and the build's key applies otherwise.
    options.key = BuildConfig::kProjectKey;
    const QString problem = parseOptions(args, options);
    if (!problem.isEmpty()) {
        err << "relvex-cli device: " << problem << "\nUsage: relvex-cli " << kUsage << "\n";
        return 2;
    }
    Project project;
    const QString notLoaded = ProjectOutput::load(options, project);
    if (!notLoaded.isEmpty())
        return fail(err, notLoaded);
    if (!project.testObject)
        return fail(err, QStringLiteral("%1 describes no test object; nothing to make a device of").arg(options.project));
    // Returns the problems as a list, so the user sees them all in one run.
    const std::vector<TestObjectProblem> problems = validate(*project.testObject);
    if (!problems.empty()) {
        err << "relvex-cli device: the test object of " << options.project << " cannot be set on a device:\n";
        for (const TestObjectProblem& p : problems)
            err << "  " << stageName(*project.testObject, p.stage) << ": " << p.reason << "\n";
        return 1;
    }
    out << QJsonDocument(*DeviceDescription::of(project)).toJson(QJsonDocument::Indented);
    return 0;
}

} // namespace

RELVEX_CLI_COMMAND(device, "device", kUsage, runDevice);
