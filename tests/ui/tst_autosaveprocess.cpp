// The built program, ended by SIGKILL after an autosave: what the autosave wrote survives, and
// the next start recovers it.

#include "buildconfig.h"
#include "model/project.h"
#include "storage/projectcipher.h"
#include "storage/projectfile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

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

private:
    // Starts the program, waits for an autosave of the copy and kills the program.
    void runUntilAutosave(const QTemporaryDir& dir, const QString& copy);
};

void TestAutosaveProcess::runUntilAutosave(const QTemporaryDir& dir, const QString& copy)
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
    program.start(QStringLiteral(RELVEX_PROGRAM), QStringList());
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));

    QTRY_VERIFY_WITH_TIMEOUT(inode(copy) != before && inode(copy) != 0, 20000);
    QCOMPARE(program.state(), QProcess::Running);
    program.kill();
    QVERIFY(program.waitForFinished());
    QCOMPARE(program.exitStatus(), QProcess::CrashExit);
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

    runUntilAutosave(dir, copy);
    if (QTest::currentTestFailed())
        return;
    Project written;
    QVERIFY(load(copy, written));
    QVERIFY(written == edited);
    Project untouched;
    QVERIFY(load(file, untouched));
    QVERIFY(untouched == original);

    // The next start recovers the copy again: it counts as modified and is autosaved once more,
    // unchanged.
    runUntilAutosave(dir, copy);
    if (QTest::currentTestFailed())
        return;
    Project again;
    QVERIFY(load(copy, again));
    QVERIFY(again == edited);
    QSettings settings(dir.filePath(QStringLiteral("config/Relvex/Relvex.ini")), QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("ProjectFileNameLast")).toString(), file);
}

QTEST_MAIN(TestAutosaveProcess)
#include "tst_autosaveprocess.moc"
