// The built program, ended by SIGKILL after an autosave: what the autosave wrote survives, and
// the next start recovers it, beside the project file or, when its folder cannot take the copy,
// from the user's private folder in the temporary folder.

#include "buildconfig.h"
#include "model/project.h"
#include "storage/autosavecopy.h"
#include "storage/projectcipher.h"
#include "storage/projectfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

Project sampleProject(const QByteArray& name, int tests)
{
    Project project(name);
    for (int i = 0; i < tests; ++i) {
        Test test(QByteArray("Тест ") + QByteArray::number(i + 1));
        ManualStep step;
        step.currentARms = 100 * (i + 1);
        step.addBlockState({0.25f, true});
        test.addStep(step);
        project.tests.push_back(test);
    }
    project.activeTestIndex = 0;
    return project;
}

bool save(const QString& fileName, const Project& project)
{
    return ProjectFile::save(project, ProjectCipher(BuildConfig::kProjectKey), fileName) == ProjectFile::SaveResult::Saved;
}

bool load(const QString& fileName, Project& project)
{
    return ProjectFile::load(fileName, ProjectCipher(BuildConfig::kProjectKey), project) == ProjectFile::LoadResult::Loaded;
}

// The file's identity: an autosave writes a new file and renames it over the old one.
ino_t inode(const QString& fileName)
{
    struct stat info {};
    return ::stat(QFile::encodeName(fileName).constData(), &info) == 0 ? info.st_ino : 0;
}

} // namespace

class TestAutosaveProcess : public QObject {
    Q_OBJECT

private slots:
    void killedAfterAutosaveLosesNothing();
    void copyOfAReadOnlyFolderComesBackFromThePrivateFolder();

private:
    // Starts the program (through `launcher`, when given), waits for an autosave of the copy
    // and kills the program.
    void runUntilAutosave(const QTemporaryDir& dir, const QString& copy, const QStringList& launcher = {});
    // The same, and the copy must hold `expected` afterwards.
    void killAfterAutosave(const QTemporaryDir& dir, const QString& copy, const Project& expected,
                           const QStringList& launcher = {});
};

void TestAutosaveProcess::runUntilAutosave(const QTemporaryDir& dir, const QString& copy, const QStringList& launcher)
{
    const ino_t before = inode(copy);
    QVERIFY(before != 0);

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("TMPDIR"), dir.filePath(QStringLiteral("tmp")));
    environment.insert(QStringLiteral("VMK_SERVER"), QStringLiteral("127.0.0.1:1"));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (launcher.isEmpty())
        program.start(QStringLiteral(RELVEX_PROGRAM), QStringList());
    else
        program.start(launcher.first(), launcher.mid(1) << QStringLiteral(RELVEX_PROGRAM));
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));

    QTRY_VERIFY_WITH_TIMEOUT(inode(copy) != before && inode(copy) != 0, 20000);
    QCOMPARE(program.state(), QProcess::Running);
    program.kill();
    QVERIFY(program.waitForFinished());
    QCOMPARE(program.exitStatus(), QProcess::CrashExit);
}

void TestAutosaveProcess::killAfterAutosave(const QTemporaryDir& dir, const QString& copy, const Project& expected,
                                            const QStringList& launcher)
{
    runUntilAutosave(dir, copy, launcher);
    if (QTest::currentTestFailed())
        return;
    Project written;
    QVERIFY(load(copy, written));
    QVERIFY(written == expected);
}

void TestAutosaveProcess::killedAfterAutosaveLosesNothing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("config/Relvex")));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("tmp")));
    const QString file = dir.filePath(QStringLiteral("a.prj"));
    const QString copy = dir.filePath(QStringLiteral("~a.prj"));
    const Project original = sampleProject("до правки", 1);
    const Project edited = sampleProject("после правки", 3);
    QVERIFY(save(file, original));
    // A copy left behind by an earlier run: the program recovers it at start-up and holds the
    // project as modified, which is what makes the autosave write.
    QVERIFY(save(copy, edited));
    {
        QSettings settings(dir.filePath(QStringLiteral("config/Relvex/Relvex.ini")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("AutosaveIntervalMs"), 100);
        settings.setValue(QStringLiteral("ProjectFileNameLast"), file);
    }

    killAfterAutosave(dir, copy, edited);
    if (QTest::currentTestFailed())
        return;
    Project untouched;
    QVERIFY(load(file, untouched));
    QVERIFY(untouched == original);

    // The next start recovers the copy again: it counts as modified and is autosaved once more,
    // unchanged.
    killAfterAutosave(dir, copy, edited);
    if (QTest::currentTestFailed())
        return;
    QSettings settings(dir.filePath(QStringLiteral("config/Relvex/Relvex.ini")), QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("ProjectFileNameLast")).toString(), file);
}

void TestAutosaveProcess::copyOfAReadOnlyFolderComesBackFromThePrivateFolder()
{
    // Root writes into any folder: the program then runs as an ordinary user, to whom the
    // project's folder is closed.
    constexpr uid_t kOrdinaryUser = 65534;
    const bool asRoot = ::geteuid() == 0;
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (asRoot && setpriv.isEmpty())
        QSKIP("running as root without setpriv to run the program as another user");
    const uid_t user = asRoot ? kOrdinaryUser : ::geteuid();
    const QStringList launcher = asRoot ? QStringList{setpriv, QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                                      QStringLiteral("--clear-groups"), QStringLiteral("--")}
                                        : QStringList();

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("config/Relvex")));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("tmp")));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("projects")));
    const QString file = dir.filePath(QStringLiteral("projects/a.prj"));
    const Project original = sampleProject("до правки", 1);
    const Project edited = sampleProject("после правки", 3);
    QVERIFY(save(file, original));
    // The program's private folder is named after the user it runs as; the copy's name is the
    // same for every user.
    const AutosaveCopy copy(file, dir.filePath(QStringLiteral("tmp")));
    const QString privateFolder = dir.filePath(QStringLiteral("tmp/relvex-%1").arg(user));
    const QString privateCopy = privateFolder + QLatin1Char('/') + QFileInfo(copy.inPrivateFolder()).fileName();
    // A copy left in the private folder by an earlier run.
    QVERIFY(QDir().mkdir(privateFolder));
    QVERIFY(save(privateCopy, edited));
    {
        QSettings settings(dir.filePath(QStringLiteral("config/Relvex/Relvex.ini")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("AutosaveIntervalMs"), 100);
        settings.setValue(QStringLiteral("ProjectFileNameLast"), file);
    }
    const QByteArray root = QFile::encodeName(dir.path());
    QCOMPARE(::chmod(root.constData(), 0755), 0);
    QCOMPARE(::chmod(QFile::encodeName(dir.filePath(QStringLiteral("tmp"))).constData(), 01777), 0);
    const QByteArray projects = QFile::encodeName(dir.filePath(QStringLiteral("projects")));
    QCOMPARE(::chmod(projects.constData(), 0555), 0);
    // Open again, so that the temporary folder can be removed whatever happens below.
    const auto reopen = qScopeGuard([projects] { ::chmod(projects.constData(), 0755); });
    QCOMPARE(::chmod(QFile::encodeName(privateFolder).constData(), 0700), 0);
    for (const QString& own : {dir.filePath(QStringLiteral("config")), dir.filePath(QStringLiteral("config/Relvex")),
                               dir.filePath(QStringLiteral("config/Relvex/Relvex.ini")), privateFolder, privateCopy})
        QCOMPARE(::chown(QFile::encodeName(own).constData(), user, user), 0);

    // Recovered, autosaved and recovered again.
    for (int run = 0; run < 2; ++run) {
        killAfterAutosave(dir, privateCopy, edited, launcher);
        if (QTest::currentTestFailed())
            return;
    }
    Project untouched;
    QVERIFY(load(file, untouched));
    QVERIFY(untouched == original);
    QVERIFY(!QFile::exists(copy.beside()));
}

QTEST_MAIN(TestAutosaveProcess)
#include "tst_autosaveprocess.moc"
