#include "buildconfig.h"
#include "storage/csvexport.h"
#include "storage/projectcipher.h"
#include "storage/projectfile.h"
#include "tools/clicommand.h"

#include <QDateTime>
#include <QLocale>
#include <QTextStream>

namespace {

const char kUsage[] = "export-csv FILE.prj OUT.csv [--key 0x...]\n"
                      "      writes the project's settings and manual tests with their results as the window's CSV export";

struct Options {
    QString project;
    QString output;
    quint64 key = BuildConfig::kProjectKey;
};

// Returns an empty string when the arguments make a command, else what is wrong with them.
QString parseOptions(const QStringList& args, Options& options)
{
    QStringList files;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (arg == QLatin1String("--key")) {
            if (++i == args.size() || !parseKeyOption(args.at(i), options.key))
                return QStringLiteral("--key needs a 64-bit hexadecimal value");
        } else if (arg.startsWith(QLatin1Char('-')) && arg.size() > 1) {
            return QStringLiteral("unknown option '%1'").arg(arg);
        } else {
            files << arg;
        }
    }
    if (files.size() < 2)
        return files.isEmpty() ? QStringLiteral("missing project file") : QStringLiteral("missing output file");
    if (files.size() > 2)
        return QStringLiteral("unexpected argument '%1'").arg(files.at(2));
    options.project = files.at(0);
    options.output = files.at(1);
    return {};
}

int fail(QTextStream& err, const QString& message)
{
    err << "relvex-cli export-csv: " << message << "\n";
    return 1;
}

int runExportCsv(const QStringList& args, QTextStream&, QTextStream& err)
{
    Options options;
    const QString problem = parseOptions(args, options);
    if (!problem.isEmpty()) {
        err << "relvex-cli export-csv: " << problem << "\nUsage: relvex-cli " << kUsage << "\n";
        return 2;
    }

    Project project;
    RegularFile::ReadResult read = RegularFile::ReadResult::Read;
    const ProjectFile::LoadResult loaded = ProjectFile::load(options.project, ProjectCipher(options.key), project, &read);
    if (read != RegularFile::ReadResult::Read)
        return fail(err, RegularFile::describe(read, options.project, ProjectFile::kMaxFileSize,
                                               QStringLiteral("a project file")));
    switch (loaded) {
    case ProjectFile::LoadResult::CannotOpen:
        return fail(err, QStringLiteral("cannot open %1").arg(options.project));
    case ProjectFile::LoadResult::Damaged:
        return fail(err, QStringLiteral("%1: not a project file, damaged, or written under another key")
                             .arg(options.project));
    case ProjectFile::LoadResult::Loaded:
        break;
    }
    const QString dateLine = CsvExport::dateLine(QDateTime::currentDateTime(), QLocale());
    const RegularFile::WriteResult written = CsvExport::save(project, dateLine, options.output);
    if (written != RegularFile::WriteResult::Written)
        return fail(err, RegularFile::describe(written, options.output));
    return 0;
}

} // namespace

RELVEX_CLI_COMMAND(exportcsv, "export-csv", kUsage, runExportCsv);
