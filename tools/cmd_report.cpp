/*
 * Writes a project's test report as PDF or HTML. Arguments and the output's extension are checked
 * first, then the project is loaded, the crate server is asked about the bench, and the report is
 * written last. The bench is optional: without an answer from the server its serials stay empty
 * and the report is still made. Wrong arguments end with status 2, later failures with 1.
 */
#include "buildconfig.h"
#include "hardware/simulatorprobe.h"
#include "report/reportfile.h"
#include "tools/clicommand.h"
#include "tools/enginesession.h"
#include "tools/projectoutput.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTextStream>

namespace {

const char kUsage[] = "report FILE.prj OUT.pdf|OUT.html [--key 0x...]\n"
                      "      writes the project's test report, as the window's Project menu does, as PDF or HTML";

// The output's extension decides its format.
QString parseOptions(const QStringList& args, ProjectOutput::Options& options)
{
    const QString problem = ProjectOutput::parse(args, options);
    if (!problem.isEmpty())
        return problem;
    // Tested as part of parsing, so a wrong extension gives the usage text and status 2 before the
    // project is opened.
    if (ReportFile::formatOf(options.output) == ReportFile::Format::Unknown)
        return QStringLiteral("the output file must end in .pdf or .html");
    return {};
}

int fail(QTextStream& err, const QString& message)
{
    err << "relvex-cli report: " << message << "\n";
    return 1;
}

// The bench as the crate server reports it now.
BenchDescription currentBench()
{
    BenchDescription bench;
    // The session works on a project, and an empty one is enough for discovery. It is declared
    // before the session so that it outlives it.
    Project none;
    // Held in a variable so that the session and the simulator probe below address the same
    // server.
    const EngineConfig config = EngineSession::programConfig();
    EngineSession session(&none, config);
    if (session.discover()) {
        bench.crateSerial = session.crateSerial();
        bench.masterSerial = session.master().serial;
        bench.slaveSerial = session.slave().serial;
    }
    // An empty serial ends the test early, so no probe is sent when discovery failed or found no
    // crate.
    bench.simulated = !bench.crateSerial.isEmpty() && SimulatorProbe::answers(config.serverHost, config.serverPort);
    return bench;
}

int runReport(const QStringList& args, QTextStream&, QTextStream& err)
{
    ProjectOutput::Options options;
    options.key = BuildConfig::kProjectKey;
    const QString problem = parseOptions(args, options);
    if (!problem.isEmpty()) {
        err << "relvex-cli report: " << problem << "\nUsage: relvex-cli " << kUsage << "\n";
        return 2;
    }

    const QString overwrite = ProjectOutput::outputIsInput(options);
    if (!overwrite.isEmpty())
        return fail(err, overwrite);
    Project project;
    const QString notLoaded = ProjectOutput::load(options, project);
    if (!notLoaded.isEmpty())
        return fail(err, notLoaded);
    // The bench is queried while this is built, after the load has succeeded, so a bad project
    // file costs no wait for the server.
    const ProtocolReport::Context context{QFileInfo(options.project).absoluteFilePath(), QDateTime::currentDateTime(),
                                          currentBench()};
    QString reason;
    const RegularFile::WriteResult written = ReportFile::save(options.output, project, context, &reason);
    if (written != RegularFile::WriteResult::Written)
        return fail(err, RegularFile::describe(written, options.output, reason));
    return 0;
}

} // namespace

RELVEX_CLI_COMMAND(report, "report", kUsage, runReport);
