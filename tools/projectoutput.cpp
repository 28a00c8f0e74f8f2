/*
 * Serves commands that read one project file and write one output file. parse() sorts the
 * arguments into Options, load() reads the project under the key held there, and outputIsInput()
 * compares the two paths. Each answers with a string that is empty on success and otherwise ready
 * to be shown to the user.
 */
#include "tools/projectoutput.h"

#include "engine/resultreading.h"
#include "storage/projectcipher.h"
#include "storage/projectfile.h"
#include "tools/clicommand.h"

namespace ProjectOutput {

QString parse(const QStringList& args, Options& options)
{
    QStringList files;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (arg == QLatin1String("--key")) {
            // The increment consumes the value, so it is not taken for a file name. With --key as
            // the last argument, i reaches args.size() and the message is returned before at() is
            // called.
            if (++i == args.size() || !parseKeyOption(args.at(i), options.key))
                return QStringLiteral("--key needs a 64-bit hexadecimal value");
        } else if (arg.startsWith(QLatin1Char('-')) && arg.size() > 1) {
            return QStringLiteral("unknown option '%1'").arg(arg);
        } else {
            // A lone "-" has size 1 and lands here as a file name.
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

QString load(const Options& options, Project& project)
{
    RegularFile::ReadResult read = RegularFile::ReadResult::Read;
    const ProjectFile::LoadResult loaded = ProjectFile::load(options.project, ProjectCipher(options.key), project, &read);
    // Checked before the load result, since it says more exactly why the file could not be read.
    if (read != RegularFile::ReadResult::Read)
        return RegularFile::describe(read, options.project, ProjectFile::kMaxFileSize, QStringLiteral("a project file"));
    switch (loaded) {
    case ProjectFile::LoadResult::CannotOpen:
        return QStringLiteral("cannot open %1").arg(options.project);
    case ProjectFile::LoadResult::Damaged:
        return QStringLiteral("%1: not a project file, damaged, or written under another key").arg(options.project);
    case ProjectFile::LoadResult::Loaded:
        break;
    }
    keepResultsReadHere(project, std::nullopt);
    return {};
}

QString outputIsInput(const Options& options)
{
    if (!RegularFile::sameFile(options.output, options.project))
        return {};
    return QStringLiteral("refusing to write %1: it is the project file %2 itself; nothing was written")
        .arg(options.output, options.project);
}

} // namespace ProjectOutput
