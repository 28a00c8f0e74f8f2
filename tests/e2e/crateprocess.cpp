/*
 * Runs the simulator as a child process and talks to it through short-lived client processes. The
 * constructor blocks until the port appears in the child's error output; if it does not, mPort
 * stays 0. Error output is gathered in mLog by whichever method reads it, since reading takes it
 * out of the process.
 */
#include "crateprocess.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

constexpr int kStartMs = 20000;
constexpr int kControlMs = 20000;

} // namespace

CrateProcess::CrateProcess(const QString& crateFile)
{
    // Port 0 lets the system choose a free port, so the real number has to be read from the log.
    QStringList arguments{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")};
    if (!crateFile.isEmpty())
        arguments << QStringLiteral("--crate") << crateFile;
    mProcess.setProcessChannelMode(QProcess::SeparateChannels);
    // waitForReadyRead watches the current read channel, and the port is announced on standard
    // error.
    mProcess.setReadChannel(QProcess::StandardError);
    mProcess.start(QStringLiteral(RELVEX_CRATE_SIM), arguments);
    if (!mProcess.waitForStarted(kStartMs))
        return;
    const QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
    const QDeadlineTimer deadline(kStartMs);
    while (!deadline.hasExpired() && mProcess.state() == QProcess::Running) {
        // Short waits let the loop notice an exited process or a passed deadline.
        mProcess.waitForReadyRead(100);
        mLog += mProcess.readAllStandardError();
        // The whole log is searched, because the announcement may arrive split over several reads.
        const QRegularExpressionMatch match = listening.match(QString::fromUtf8(mLog));
        if (match.hasMatch()) {
            mPort = match.captured(1).toInt();
            return;
        }
    }
}

CrateProcess::~CrateProcess()
{
    // A crate that does not end on request is killed, and waited for before mProcess is destroyed.
    if (mProcess.state() != QProcess::NotRunning && !stop()) {
        mProcess.kill();
        mProcess.waitForFinished(kStartMs);
    }
}

QString CrateProcess::address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(mPort);
}

QString CrateProcess::log()
{
    mLog += mProcess.readAllStandardError();
    return QString::fromUtf8(mLog);
}

QJsonObject CrateProcess::request(const QStringList& command)
{
    QProcess client;
    client.start(QStringLiteral(RELVEX_CRATE_SIM), QStringList{QStringLiteral("--control"), address()} + command);
    if (!client.waitForFinished(kControlMs) || client.exitStatus() != QProcess::NormalExit)
        return QJsonObject{{QStringLiteral("ok"), false}};
    // Output that is not a JSON object gives an empty one, which control() reads as a failure.
    return QJsonDocument::fromJson(client.readAllStandardOutput()).object();
}

bool CrateProcess::control(const QStringList& command)
{
    return request(command).value(QStringLiteral("ok")).toBool();
}

bool CrateProcess::anyModuleRunning()
{
    // A failed request has no "crates", so the loops are skipped and the result is false.
    const QJsonObject status = request({QStringLiteral("status")});
    for (const QJsonValue& crate : status.value(QStringLiteral("crates")).toArray()) {
        for (const QJsonValue& module : crate.toObject().value(QStringLiteral("modules")).toArray()) {
            const QJsonObject state = module.toObject();
            if (state.value(QStringLiteral("running")).toBool() || state.value(QStringLiteral("armed")).toBool())
                return true;
        }
    }
    return false;
}

bool CrateProcess::stop()
{
    // Already ended: the answer comes from how it exited, so a repeated call agrees with the
    // first.
    if (mProcess.state() == QProcess::NotRunning)
        return mProcess.exitStatus() == QProcess::NormalExit && mProcess.exitCode() == 0;
    mProcess.terminate();
    if (!mProcess.waitForFinished(kStartMs))
        return false;
    // Keeps the lines written during shutdown for log().
    mLog += mProcess.readAllStandardError();
    return mProcess.exitStatus() == QProcess::NormalExit && mProcess.exitCode() == 0;
}
