/*
 * Asks the crate server what it has fitted and prints the answer as text or JSON. Discovery yields
 * two separate facts, that the server answered and that its answer describes the slots; status 0
 * needs both. The two output forms then read the same session, so they differ in layout and in
 * where a problem is written, not in what was asked.
 */
#include "tools/clicommand.h"
#include "tools/enginesession.h"
#include "tools/terminaltext.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

namespace {

// An empty serial marks a slot without a module. It gives an empty object, so "master" and "slave"
// stay present as keys in a described result.
QJsonObject slotJson(const Engine::Slot& slot)
{
    if (slot.serial.isEmpty())
        return QJsonObject();
    return {{"slot", slot.slot}, {"name", slot.name}, {"serial", slot.serial}};
}

QString slotText(const Engine::Slot& slot)
{
    if (slot.serial.isEmpty())
        return QStringLiteral("none");
    // Both come from the crate server as it answers.
    return QStringLiteral("slot %1, %2, serial %3").arg(slot.slot).arg(terminalText(slot.name), terminalText(slot.serial));
}

int hardware(const QStringList& args, QTextStream& out, QTextStream& err)
{
    bool json = false;
    for (const QString& arg : args) {
        if (arg == QLatin1String("--json")) {
            json = true;
        } else {
            err << "relvex-cli hardware: unexpected argument '" << arg << "'\n";
            return 2;
        }
    }

    Project project;
    EngineSession session(&project, EngineSession::programConfig());
    const bool answered = session.discover();
    // The server answered, but no crate it lists opened, or none of its modules: said as such.
    const bool described = session.report().describedBySlots();
    // A problem goes into the JSON result on standard output, while the text form writes it to the
    // error stream. When the server did not answer, the object holds just serverReachable as
    // false.
    if (json) {
        QJsonObject result{{"serverReachable", answered}};
        if (answered && described) {
            result["crateSerial"] = session.crateSerial();
            result["master"] = slotJson(session.master());
            result["slave"] = slotJson(session.slave());
        } else if (answered) {
            result["problem"] = session.hardwareProblem();
        }
        out << QJsonDocument(result).toJson(QJsonDocument::Indented);
        return answered && described ? 0 : 1;
    }
    if (!answered || !described) {
        err << "relvex-cli hardware: " << terminalText(session.hardwareProblem()) << "\n";
        return 1;
    }
    // A server that answers but names no crate is a finding, not a failure, hence status 0.
    if (session.crateSerial().isEmpty()) {
        out << "crate: none found\n";
        return 0;
    }
    out << "crate: " << terminalText(session.crateSerial()) << "\n"
        << "master: " << slotText(session.master()) << "\n"
        << "slave: " << slotText(session.slave()) << "\n";
    return 0;
}

} // namespace

RELVEX_CLI_COMMAND(hardware, "hardware", "hardware [--json]   what the crate server reports: crate, master and slave modules",
                   hardware);
