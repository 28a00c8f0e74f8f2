#pragma once

#include <QStringList>

#include <functional>
#include <vector>

class QTextStream;

// One sub-command of relvex-cli. Each command lives in its own cmd_*.cpp and registers itself
// with RELVEX_CLI_COMMAND; main() dispatches on the first argument.
struct CliCommand {
    const char* name;
    const char* usage; // UTF-8, one line or more for the overview
    // Exit status: 0 success, 1 failure of the operation, 2 bad arguments.
    std::function<int(const QStringList& args, QTextStream& out, QTextStream& err)> run;
};

bool registerCliCommand(const CliCommand& command);

// The value of a --key option: a 64-bit hexadecimal number, with or without "0x".
bool parseKeyOption(QString text, quint64& key);
const std::vector<CliCommand>& cliCommands();

#define RELVEX_CLI_COMMAND(id, name, usage, function) \
    static const bool relvexCliRegistered_##id = registerCliCommand(CliCommand{name, usage, function})
