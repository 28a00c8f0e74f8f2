/*
 * Turns a project file into a CSV file from the command line. The handler parses the arguments,
 * refuses an output that is the input, loads the project and hands it to the CSV writer, in that
 * order, so nothing is written until the earlier checks have passed. Wrong arguments end with
 * status 2 and the usage text, a failure at any later stage with 1.
 */
#include "buildconfig.h"
#include "storage/csvexport.h"
#include "tools/clicommand.h"
#include "tools/projectoutput.h"

#include <QDateTime>
#include <QLocale>
#include <QTextStream>

namespace {

const char kUsage[] = "export-csv FILE.prj OUT.csv [--key 0x...]\n"
                      "      writes the project's settings and manual tests with their results as the window's CSV export";

int fail(QTextStream& err, const QString& message)
{
    err << "relvex-cli export-csv: " << message << "\n";
    return 1;
}

int runExportCsv(const QStringList& args, QTextStream&, QTextStream& err)
{
    ProjectOutput::Options options;
    // Set before the arguments are parsed, so that the build's key stands when no --key is given.
    options.key = BuildConfig::kProjectKey;
    const QString problem = ProjectOutput::parse(args, options);
    if (!problem.isEmpty()) {
        err << "relvex-cli export-csv: " << problem << "\nUsage: relvex-cli " << kUsage << "\n";
        return 2;
    }

    const QString overwrite = ProjectOutput::outputIsInput(options);
    if (!overwrite.isEmpty())
        return fail(err, overwrite);
    Project project;
    const QString notLoaded = ProjectOutput::load(options, project);
    if (!notLoaded.isEmpty())
        return fail(err, notLoaded);
    const QString dateLine = CsvExport::dateLine(QDateTime::currentDateTime(), QLocale());
    QString reason;
    const RegularFile::WriteResult written = CsvExport::save(project, dateLine, options.output, &reason);
    if (written != RegularFile::WriteResult::Written)
        return fail(err, RegularFile::describe(written, options.output, reason));
    return 0;
}

} // namespace

RELVEX_CLI_COMMAND(exportcsv, "export-csv", kUsage, runExportCsv);
