// vmk-crate-sim: the simulated crate server, and a command-line client of its control requests.

#include "platform/common/socketio.h"
#include "platform/sim/benchconfig.h"
#include "platform/sim/crateserver.h"
#include "platform/sim/simcontrol.h"
#include "platform/sim/simlog.h"

#include <QFile>
#include <QJsonDocument>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs the program in one of two ways. main() reads the options from left to right; --control
// hands the rest of the command line to runControl(), which turns it into one JSON request, prints
// the reply and ends. Otherwise the bench is chosen, the stop signals are blocked, the server is
// started, and the main thread waits for a signal before it stops the server. The exit code is 0
// on success, 1 when something fails at run time and 2 for a bad command line.
const char* const kUsage =
    "usage: vmk-crate-sim [--listen HOST:PORT] [--crate FILE] [--record DIR]\n"
    "       vmk-crate-sim --control HOST:PORT COMMAND\n"
    "\n"
    "Serves a simulated VMK crate to the crate and module libraries (default 127.0.0.1:11111,\n"
    "loopback addresses only). Without --crate: one crate with two 8-channel VMK70 modules in\n"
    "slots 1 and 2 and the default device under test. --record writes a COMTRADE pair per module\n"
    "and run. SIGINT or SIGTERM stops the server.\n"
    "\n"
    "Control commands:\n"
    "  status                          the state of every crate and module (JSON)\n"
    "  fault CRATE SLOT JSON           replace the module's faults, e.g. '{\"configure\":true}'\n"
    "  crate-fault CRATE on|off        the crate refuses to open, or not\n"
    "  version CRATE SLOT N            the version number the module reports\n"
    "  lead CRATE SLOT                 the sender's lead over playback, now and at its largest\n"
    "  device CRATE JSON               replace the device under test\n"
    "  listen on|off [MS]              stop listening (for MS milliseconds), or listen again\n"
    "  raw JSON                        any control request\n";

// Returns the exit code for a bad command line, so callers can report and leave in one statement.
int usageError(const char* message)
{
    std::fprintf(stderr, "vmk-crate-sim: %s\n\n%s", message, kUsage);
    return 2;
}

// Accepts only text whose top level is an object. Invalid JSON, an array or a bare value gives
// false and leaves out as it was.
bool parseJsonObject(const char* text, QJsonObject& out)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text));
    if (!document.isObject())
        return false;
    out = document.object();
    return true;
}

// Builds the request completely before it connects, so a mistyped command is reported even when no
// server is running.
int runControl(const std::string& address, const std::vector<std::string>& args)
{
    std::string host;
    int port = 0;
    if (!vmkproto::splitHostPort(address, host, port))
        return usageError("--control needs HOST:PORT");
    if (args.empty())
        return usageError("--control needs a command");
    const std::string& command = args[0];
    QJsonObject request;
    QJsonObject json;
    const auto argc = args.size();
    // argc counts the command word too, so "version C1 2 7" has 4. Each branch compares it before
    // it indexes args, and the short circuit of && keeps a short command from reading past the
    // end.
    if (command == "status" && argc == 1) {
        request = {{"op", "status"}};
    } else if (command == "fault" && argc == 4 && parseJsonObject(args[3].c_str(), json)) {
        request = {{"op", "setModuleFaults"}, {"crate", QString::fromStdString(args[1])}, {"slot", std::atoi(args[2].c_str())},
                   {"faults", json}};
    } else if (command == "crate-fault" && argc == 3 && (args[2] == "on" || args[2] == "off")) {
        // The fault is named after what it breaks: "on" sends open = true, which makes opening the
        // crate fail.
        request = {{"op", "setCrateFaults"}, {"crate", QString::fromStdString(args[1])},
                   {"faults", QJsonObject{{"open", args[2] == "on"}}}};
    } else if (command == "version" && argc == 4) {
        request = {{"op", "setModuleVersion"}, {"crate", QString::fromStdString(args[1])}, {"slot", std::atoi(args[2].c_str())},
                   {"version", std::atoi(args[3].c_str())}};
    } else if (command == "lead" && argc == 3) {
        request = {{"op", "lead"}, {"crate", QString::fromStdString(args[1])}, {"slot", std::atoi(args[2].c_str())}};
    } else if (command == "device" && argc == 3 && parseJsonObject(args[2].c_str(), json)) {
        request = {{"op", "setDevice"}, {"crate", QString::fromStdString(args[1])}, {"device", json}};
    } else if (command == "listen" && (argc == 2 || argc == 3) && (args[1] == "on" || args[1] == "off")) {
        // Without MS the request carries forMs = 0, which sets no time for listening to resume.
        request = {{"op", "setListening"}, {"listening", args[1] == "on"}, {"forMs", argc == 3 ? std::atoi(args[2].c_str()) : 0}};
    } else if (command == "raw" && argc == 2 && parseJsonObject(args[1].c_str(), json)) {
        request = json;
    } else {
        return usageError("unknown control command or bad arguments");
    }
    vmksim::SimControl control;
    if (!control.connectTo(host, port)) {
        std::fprintf(stderr, "vmk-crate-sim: no crate server at %s\n", address.c_str());
        return 1;
    }
    const QJsonObject reply = control.request(request);
    // The reply is printed even when it reports a failure, since it then holds the error text. A
    // reply without "ok" counts as failed.
    std::printf("%s", QJsonDocument(reply).toJson(QJsonDocument::Indented).constData());
    return reply.value("ok").toBool() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::string listen = "127.0.0.1:11111";
    std::string crateFile;
    std::string recordDir;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        // Help is tested before the check for a missing value because it takes none.
        if (arg == "--help" || arg == "-h") {
            std::printf("%s", kUsage);
            return 0;
        }
        if (arg == "--control") {
            if (!hasValue)
                return usageError("--control needs HOST:PORT");
            // Everything after the address belongs to the command, so no server option is
            // recognised there. With --control at i = 1, argv[2] is the address and the command
            // starts at argv[3]; if nothing follows, the vector is empty and runControl() rejects
            // it.
            return runControl(argv[i + 1], std::vector<std::string>(argv + i + 2, argv + argc));
        }
        // Every option handled below takes a value, so one check serves them all. The temporary
        // string lives until usageError() has returned.
        if (!hasValue)
            return usageError(("missing value after " + arg).c_str());
        if (arg == "--listen")
            listen = argv[++i];
        else if (arg == "--crate")
            crateFile = argv[++i];
        else if (arg == "--record")
            recordDir = argv[++i];
        else
            return usageError(("unknown option " + arg).c_str());
    }

    std::string host;
    int port = 0;
    if (!vmkproto::splitHostPort(listen, host, port))
        return usageError("--listen needs HOST:PORT");

    vmksim::BenchSpec bench = vmksim::defaultBench();
    if (!crateFile.empty()) {
        QFile file(QString::fromLocal8Bit(crateFile.c_str()));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "vmk-crate-sim: cannot read %s\n", crateFile.c_str());
            return 1;
        }
        QString error;
        if (!vmksim::parseBench(file.readAll(), bench, error)) {
            std::fprintf(stderr, "vmk-crate-sim: %s: %s\n", crateFile.c_str(), error.toLocal8Bit().constData());
            return 1;
        }
    }

    // The signals are taken by sigwait below; every thread started from here inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // This must come before the server is created and started. An unblocked SIGTERM could end the
    // process in any thread without server.stop(). A signal that arrives before sigwait() stays
    // pending and is picked up there.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    vmksim::CrateServer server(bench, vmksim::CrateServer::Options{recordDir});
    std::string error;
    if (!server.start(host, port, error)) {
        std::fprintf(stderr, "vmk-crate-sim: %s\n", error.c_str());
        return 1;
    }
    int received = 0;
    // The main thread sleeps here for the whole life of the server.
    sigwait(&stopSignals, &received);
    vmksim::simLog("%s received, shutting down", received == SIGINT ? "SIGINT" : "SIGTERM");
    server.stop();
    return 0;
}
