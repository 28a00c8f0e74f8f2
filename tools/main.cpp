/*
 * Holds the table of commands and runs the one named by the first argument. Commands enter the
 * table through registerCliCommand, and main searches it by name, passes on the remaining
 * arguments with the two text streams, and returns the command's status. The application object is
 * created first, since its kind depends on the command and the argument list is read from it.
 */
#include "app/loghandler.h"
#include "tools/clicommand.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextCodec>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// The table is built on the first call, so a command that registers during static initialization
// finds it ready whatever the order of the source files.
std::vector<CliCommand>& registry()
{
    static std::vector<CliCommand> commands;
    return commands;
}

void printUsage(QTextStream& stream)
{
    stream << "Usage: relvex-cli COMMAND [ARGUMENTS]\n\nCommands:\n";
    for (const CliCommand& command : registry())
        stream << "  " << QString::fromUtf8(command.usage) << "\n";
}

} // namespace

// Inserts at the sorted position, so the usage text lists commands by name ("report" before "run")
// and not by order of registration.
bool registerCliCommand(const CliCommand& command)
{
    auto& commands = registry();
    auto at = std::lower_bound(commands.begin(), commands.end(), command,
                               [](const CliCommand& a, const CliCommand& b) {
                                   return qstrcmp(a.name, b.name) < 0;
                               });
    commands.insert(at, command);
    return true;
}

// Reads hexadecimal with or without the prefix, so "0x1F" and "1f" both give 31. On failure the
// key keeps its former value.
bool parseKeyOption(QString text, quint64& key)
{
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        text = text.mid(2);
    bool ok = false;
    const quint64 value = text.toULongLong(&ok, 16);
    if (ok)
        key = value;
    return ok;
}

const std::vector<CliCommand>& cliCommands()
{
    return registry();
}

namespace {

// The report lays its pages out with the toolkit's fonts, which need its GUI application; it
// needs no screen, so without a platform chosen it takes the one that draws offscreen.
bool needsGui(int argc, char* argv[])
{
    return argc > 1 && qstrcmp(argv[1], "report") == 0;
}

std::unique_ptr<QCoreApplication> makeApplication(int& argc, char* argv[])
{
    if (!needsGui(argc, argv))
        return std::make_unique<QCoreApplication>(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QGuiApplication>(argc, argv);
}

} // namespace

int main(int argc, char* argv[])
{
    const std::unique_ptr<QCoreApplication> application = makeApplication(argc, argv);
    QCoreApplication& app = *application;
    QCoreApplication::setApplicationName(QStringLiteral("relvex-cli"));
    LogHandler::install();

    QTextStream out(stdout);
    QTextStream err(stderr);
    out.setCodec("UTF-8");
    err.setCodec("UTF-8");

    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")) {
        // Requested help is normal output with status 0; a missing command is an error with status
        // 2.
        printUsage(args.isEmpty() ? err : out);
        return args.isEmpty() ? 2 : 0;
    }
    for (const CliCommand& command : registry()) {
        if (args.first() == QLatin1String(command.name)) {
            const int status = command.run(args.mid(1), out, err);
            out.flush();
            err.flush();
            return status;
        }
    }
    err << "relvex-cli: unknown command '" << args.first() << "'\n";
    printUsage(err);
    return 2;
}
