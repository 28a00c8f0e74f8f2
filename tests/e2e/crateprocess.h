#pragma once

// The simulated crate as a bench user starts it: the built vmk-crate-sim in a process of its
// own on a free loopback port, which its log names. Faults are switched through the same
// executable's --control client, as from a second terminal.

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

class CrateProcess {
public:
    // The default bench, or the crate file given.
    explicit CrateProcess(const QString& crateFile = QString());
    ~CrateProcess();
    CrateProcess(const CrateProcess&) = delete;
    CrateProcess& operator=(const CrateProcess&) = delete;

    bool isListening() const { return mPort > 0; }
    int port() const { return mPort; }
    // HOST:PORT, as VMK_SERVER takes it.
    QString address() const;
    // What the server logged so far.
    QString log();

    // One control command (the words after "--control HOST:PORT") and the server's reply;
    // {"ok": false} when the client failed.
    QJsonObject request(const QStringList& command);
    // True when the server answered with "ok": true.
    bool control(const QStringList& command);
    // Some module of some crate plays, or is armed to.
    bool anyModuleRunning();

    // SIGTERM, as Ctrl+C in its terminal; true when it ended by itself with exit code 0.
    bool stop();

private:
    QProcess mProcess;
    QByteArray mLog;
    int mPort = 0;
};
