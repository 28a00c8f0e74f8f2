// scripts/run.sh on a machine without a display, as a user meets it: it says on which virtual X
// server the window is and how to stop it, the program runs there, and the stop it names ends
// the program, the X server and the simulated crate it started.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

namespace {

constexpr int kStartMs = 60000;

// The processes running `program` (by the file they execute), with their environments.
QList<QPair<qint64, QByteArrayList>> processesOf(const QString& program)
{
    const QString wanted = QFileInfo(program).canonicalFilePath();
    QList<QPair<qint64, QByteArrayList>> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid || QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() != wanted)
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (environ.open(QIODevice::ReadOnly))
            found.append({pid, environ.readAll().split('\0')});
    }
    return found;
}

qint64 programOnDisplay(const QString& program, const QByteArray& display)
{
    for (const auto& process : processesOf(program)) {
        if (process.second.contains("DISPLAY=" + display))
            return process.first;
    }
    return 0;
}

// The fields of /proc/PID/stat after the program's name: state, parent, ...
QByteArrayList statusFields(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return {};
    const QByteArray stat = status.readAll();
    const int afterName = stat.lastIndexOf(')');
    return afterName > 0 ? stat.mid(afterName + 2).split(' ') : QByteArrayList();
}

bool isRunning(qint64 pid)
{
    // A process the script has reaped is gone from /proc; one that has ended and is not yet
    // reaped no longer counts as running either.
    const QByteArrayList fields = statusFields(pid);
    return !fields.isEmpty() && fields.first() != "Z";
}

} // namespace

class TestRunScript : public QObject {
    Q_OBJECT

private slots:
    void withoutADisplaySaysWhereAndStops();
};

void TestRunScript::withoutADisplaySaysWhereAndStops()
{
    const QString relvex = QStringLiteral(RELVEX_BINARY_DIR "/app/relvex");
    const QString crateSim = QStringLiteral(RELVEX_BINARY_DIR "/platform/sim/vmk-crate-sim");
    QVERIFY2(QFileInfo::exists(relvex), "the program is built with the tests");

    // The user's own settings stay untouched: the window stores its size and places on exit.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("RELVEX_BUILD_DIR"), QStringLiteral(RELVEX_BINARY_DIR));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));

    QProcess script;
    script.setProcessEnvironment(environment);
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(QStringLiteral("bash"), {QStringLiteral(RELVEX_SOURCE_DIR "/scripts/run.sh"), QStringLiteral("--no-build")});
    QVERIFY(script.waitForStarted());
    // A check that fails leaves nothing running: the script's own stop ends what it started.
    const auto stopScript = qScopeGuard([&script] {
        if (script.state() != QProcess::NotRunning) {
            script.terminate();
            script.waitForFinished(30000);
        }
    });

    QString said;
    QElapsedTimer waited;
    waited.start();
    while (!said.contains(QStringLiteral("to stop it:")) && script.state() == QProcess::Running
           && waited.elapsed() < kStartMs) {
        script.waitForReadyRead(500);
        said += QString::fromUtf8(script.readAll());
    }
    QVERIFY2(said.contains(QStringLiteral("to stop it:")), qPrintable(said));

    const QRegularExpressionMatch where =
        QRegularExpression(QStringLiteral("virtual X server (:\\d+) \\(1366 x 768\\)")).match(said);
    QVERIFY2(where.hasMatch(), qPrintable(said));
    const QByteArray display = where.captured(1).toLatin1();
    const QString socket = QStringLiteral("/tmp/.X11-unix/X") + QString::fromLatin1(display.mid(1));
    QVERIFY2(QFileInfo::exists(socket), qPrintable(socket));
    QVERIFY2(said.contains(QStringLiteral("screenshot:")) && said.contains(QStringLiteral("-display ") + where.captured(1)),
             qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("to see it:")), qPrintable(said));

    const QRegularExpressionMatch stop = QRegularExpression(QStringLiteral("kill (\\d+)")).match(said);
    QVERIFY2(stop.hasMatch(), qPrintable(said));
    QCOMPARE(stop.captured(1).toLongLong(), script.processId());

    qint64 window = 0;
    QTRY_VERIFY_WITH_TIMEOUT((window = programOnDisplay(relvex, display)) != 0, kStartMs);
    QVERIFY(isRunning(window));
    qint64 crate = 0;
    if (said.contains(QStringLiteral("starting the simulated crate"))) {
        for (const auto& process : processesOf(crateSim)) {
            if (statusFields(process.first).value(1).toLongLong() == script.processId())
                crate = process.first;
        }
        QVERIFY2(crate != 0, "the simulated crate the script started is running");
    }

    // The stop the script names.
    QVERIFY(::kill(pid_t(stop.captured(1).toLongLong()), SIGTERM) == 0);
    QVERIFY(script.waitForFinished(30000));
    QCOMPARE(script.exitStatus(), QProcess::NormalExit);
    QCOMPARE(script.exitCode(), 143);
    QTRY_VERIFY_WITH_TIMEOUT(!isRunning(window), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(socket), 10000);
    if (crate != 0)
        QTRY_VERIFY_WITH_TIMEOUT(!isRunning(crate), 10000);
}

QTEST_GUILESS_MAIN(TestRunScript)
#include "tst_runscript.moc"
