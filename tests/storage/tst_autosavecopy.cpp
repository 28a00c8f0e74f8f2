// Where the autosave copy of a project goes and which copy a start recovers. A folder of the
// test plays the system's temporary folder that every local user may write to: links, pipes
// and folders planted there by someone else must be neither written through nor waited on.
// A pipe that was opened would block the test until its time-out.

#include "storage/autosavecopy.h"
#include "tests/storage/filebytes.h"
#include "tests/storage/sampleproject.h"
#include "tests/storage/hostilefiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using ProjectFile::SaveResult;

namespace {

constexpr quint64 kKey = 0x0123456789ABCDEFULL;
const QByteArray kSecret("the victim's own file");

// The copy's name in the private folder, as the rule has it: a digest of the project file's
// absolute path, so that equal names in different folders do not meet.
QString privateCopyName(const QString& projectFileName)
{
    const QFileInfo file(projectFileName);
    const QByteArray digest = QCryptographicHash::hash(file.absoluteFilePath().toUtf8(), QCryptographicHash::Sha1);
    return QStringLiteral("~%1-%2").arg(QString::fromLatin1(digest.toHex().left(12)), file.fileName());
}

struct stat statOf(const QString& path)
{
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info;
}

void expectWarning(const char* pattern)
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QString::fromLatin1(pattern)));
}

// The shared temporary folder, a folder for projects, and a project whose folder cannot take
// an autosave copy: "plain" is a file, so plain/a.prj has no folder at all.
struct Fixture {
    QTemporaryDir dir;
    ProjectCipher cipher{kKey};
    Project project = SampleProject::full();

    Fixture()
    {
        QDir(dir.path()).mkdir(QStringLiteral("shared"));
        QDir(dir.path()).mkdir(QStringLiteral("projects"));
        FileBytes::write(dir.filePath(QStringLiteral("plain")), "not a folder");
        FileBytes::write(dir.filePath(QStringLiteral("victim")), kSecret);
        QFile::setPermissions(dir.filePath(QStringLiteral("victim")), QFile::ReadOwner | QFile::WriteOwner);
    }
    QString shared() const { return dir.filePath(QStringLiteral("shared")); }
    QString privateFolder() const { return AutosaveCopy(QStringLiteral("x"), shared()).privateFolder(); }
    QString homeless(const QString& name) const { return dir.filePath(QStringLiteral("plain/") + name); }
    QString inProjects(const QString& name) const { return dir.filePath(QStringLiteral("projects/") + name); }
    AutosaveCopy copyOf(const QString& projectFileName) const { return AutosaveCopy(projectFileName, shared()); }
    bool loads(const QString& fileName) const
    {
        Project loaded;
        return ProjectFile::load(fileName, cipher, loaded) == ProjectFile::LoadResult::Loaded && loaded == project;
    }
    bool victimIntact() const { return FileBytes::read(dir.filePath(QStringLiteral("victim"))) == kSecret; }
};

} // namespace

class TestAutosaveCopy : public QObject {
    Q_OBJECT

private slots:
    void fileName_data();
    void fileName();
    void privateFolderIsMadeForThisUserAlone();
    void plantedNamesInTheSharedFolderAreNotUsed();
    void unsafePrivateFolderIsRefused_data();
    void unsafePrivateFolderIsRefused();
    void anythingButAPlainFileAtTheCopyIsRefused_data();
    void anythingButAPlainFileAtTheCopyIsRefused();
    void equalNamesInDifferentFoldersKeepTheirCopies();
    void recoverable();
    void removeTakesTheCopyWhereverItIs();
};

void TestAutosaveCopy::fileName_data()
{
    QTest::addColumn<QString>("project");
    QTest::addColumn<QString>("planted"); // what is at D/~N beforehand: "", "file" or "link"
    QTest::addColumn<QString>("expected");

    QTest::newRow("no file") << "" << "" << "";
    QTest::newRow("beside the file") << "$D/a.prj" << "" << "$D/~a.prj";
    QTest::newRow("a copy already beside it") << "$D/a.prj" << "file" << "$D/~a.prj";
    // Taken, and so refused when written: the copy does not move elsewhere because of a link.
    QTest::newRow("a link beside it") << "$D/a.prj" << "link" << "$D/~a.prj";
    QTest::newRow("relative name") << "a.prj" << "" << "./~a.prj";
    // Root writes anywhere it may: a directory the kernel keeps read-only says no even to root.
    QTest::newRow("directory not writable") << "/proc/self/проект.prj" << "" << "$P/" + privateCopyName("/proc/self/проект.prj");
    QTest::newRow("a file in place of the directory") << "$D/plain/a.prj" << "" << "$P/";
}

void TestAutosaveCopy::fileName()
{
    QFETCH(QString, project);
    QFETCH(QString, planted);
    QFETCH(QString, expected);

    Fixture fixture;
    const QString d = fixture.dir.path();
    project.replace(QLatin1String("$D"), d);
    if (expected == QLatin1String("$P/"))
        expected += privateCopyName(project);
    expected.replace(QLatin1String("$D"), d).replace(QLatin1String("$P"), fixture.privateFolder());
    const QString beside = fixture.dir.filePath(QStringLiteral("~a.prj"));
    if (planted == QLatin1String("file"))
        QVERIFY(FileBytes::write(beside, "copy"));
    else if (planted == QLatin1String("link"))
        QVERIFY(QFile::link(fixture.dir.filePath(QStringLiteral("victim")), beside));

    const QString previous = QDir::currentPath();
    QDir::setCurrent(d);
    const QString name = fixture.copyOf(project).fileName();
    QDir::setCurrent(previous);
    QCOMPARE(name, expected);
}

void TestAutosaveCopy::privateFolderIsMadeForThisUserAlone()
{
    Fixture fixture;
    const AutosaveCopy copy = fixture.copyOf(fixture.homeless(QStringLiteral("a.prj")));
    QCOMPARE(copy.save(fixture.project, fixture.cipher), SaveResult::Saved);

    const struct stat folder = statOf(fixture.privateFolder());
    QVERIFY(S_ISDIR(folder.st_mode));
    QCOMPARE(folder.st_mode & 0777, mode_t(0700));
    QCOMPARE(folder.st_uid, ::geteuid());
    QCOMPARE(QDir(fixture.shared()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QFileInfo(fixture.privateFolder()).fileName()});
    QCOMPARE(copy.fileName(), fixture.privateFolder() + QLatin1Char('/') + privateCopyName(fixture.homeless("a.prj")));
    QVERIFY(fixture.loads(copy.fileName()));
    // Written again over its own earlier copy.
    fixture.project.name = "second";
    QCOMPARE(copy.save(fixture.project, fixture.cipher), SaveResult::Saved);
    QVERIFY(fixture.loads(copy.fileName()));
}

void TestAutosaveCopy::plantedNamesInTheSharedFolderAreNotUsed()
{
    Fixture fixture;
    // Where copies used to go, and what another user can put there in advance.
    QVERIFY(QFile::link(fixture.dir.filePath(QStringLiteral("victim")), fixture.shared() + QStringLiteral("/~bench.prj")));
    QVERIFY(HostileFiles::makeFifo(fixture.shared() + QStringLiteral("/~fifo.prj")));

    for (const char* name : {"bench.prj", "fifo.prj"}) {
        const AutosaveCopy copy = fixture.copyOf(fixture.homeless(QString::fromLatin1(name)));
        QCOMPARE(copy.save(fixture.project, fixture.cipher), SaveResult::Saved);
        QVERIFY(copy.fileName().startsWith(fixture.privateFolder() + QLatin1Char('/')));
        QVERIFY(fixture.loads(copy.fileName()));
        QCOMPARE(copy.recoverable(), copy.fileName());
    }
    QVERIFY(fixture.victimIntact());
    QCOMPARE(statOf(fixture.dir.filePath(QStringLiteral("victim"))).st_mode & 0777, mode_t(0600));
    QVERIFY(HostileFiles::isFifo(fixture.shared() + QStringLiteral("/~fifo.prj")));
}

void TestAutosaveCopy::unsafePrivateFolderIsRefused_data()
{
    QTest::addColumn<QString>("planted");
    QTest::newRow("a link to a folder of the planter") << "link";
    QTest::newRow("a file") << "file";
    QTest::newRow("a pipe") << "fifo";
    QTest::newRow("a folder anyone may enter") << "open folder";
    QTest::newRow("a folder of another user") << "foreign folder";
}

void TestAutosaveCopy::unsafePrivateFolderIsRefused()
{
    QFETCH(QString, planted);
    Fixture fixture;
    const QString folder = fixture.privateFolder();
    const QString project = fixture.homeless(QStringLiteral("a.prj"));
    const QString elsewhere = fixture.dir.filePath(QStringLiteral("planter"));
    QVERIFY(QDir(fixture.dir.path()).mkdir(QStringLiteral("planter")));
    // A copy the planter prepared, to be "recovered" at the next start.
    QVERIFY(FileBytes::write(elsewhere + QLatin1Char('/') + privateCopyName(project), "planted"));

    if (planted == QLatin1String("link")) {
        QVERIFY(QFile::link(elsewhere, folder));
    } else if (planted == QLatin1String("file")) {
        QVERIFY(FileBytes::write(folder, "x"));
    } else if (planted == QLatin1String("fifo")) {
        QVERIFY(HostileFiles::makeFifo(folder));
    } else {
        QVERIFY(QDir(fixture.shared()).mkdir(QFileInfo(folder).fileName()));
        QVERIFY(FileBytes::write(folder + QLatin1Char('/') + privateCopyName(project), "planted"));
        if (planted == QLatin1String("open folder")) {
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
        } else if (::chown(QFile::encodeName(folder).constData(), ::geteuid() + 4242, ::getegid()) != 0) {
            QSKIP("only root can give a folder to another user");
        }
    }

    const AutosaveCopy copy = fixture.copyOf(project);
    QCOMPARE(copy.recoverable(), QString());
    expectWarning("^Autosave: the folder .* the copy is not written\\.$");
    QCOMPARE(copy.save(fixture.project, fixture.cipher), SaveResult::CannotOpen);
    QCOMPARE(FileBytes::read(elsewhere + QLatin1Char('/') + privateCopyName(project)), QByteArray("planted"));
    QCOMPARE(QDir(elsewhere).entryList(QDir::Files | QDir::Hidden), QStringList{privateCopyName(project)});
    copy.remove();
    QCOMPARE(QDir(elsewhere).entryList(QDir::Files | QDir::Hidden), QStringList{privateCopyName(project)});
}

void TestAutosaveCopy::anythingButAPlainFileAtTheCopyIsRefused_data()
{
    QTest::addColumn<bool>("beside");
    QTest::addColumn<QString>("planted");
    for (const bool beside : {true, false}) {
        const char* where = beside ? "beside" : "private folder";
        QTest::addRow("%s: link to another file", where) << beside << "link";
        QTest::addRow("%s: dangling link", where) << beside << "dangling";
        QTest::addRow("%s: pipe", where) << beside << "fifo";
        QTest::addRow("%s: folder", where) << beside << "folder";
    }
}

void TestAutosaveCopy::anythingButAPlainFileAtTheCopyIsRefused()
{
    QFETCH(bool, beside);
    QFETCH(QString, planted);
    Fixture fixture;
    const QString project = beside ? fixture.inProjects(QStringLiteral("a.prj")) : fixture.homeless(QStringLiteral("a.prj"));
    const AutosaveCopy copy = fixture.copyOf(project);
    if (!beside)
        QVERIFY(QDir().mkdir(fixture.privateFolder()) && QFile::setPermissions(fixture.privateFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString target = beside ? copy.beside() : copy.inPrivateFolder();
    const QString victim = fixture.dir.filePath(QStringLiteral("victim"));
    const QString missing = fixture.dir.filePath(QStringLiteral("created-through-the-link"));
    if (planted == QLatin1String("link"))
        QVERIFY(QFile::link(victim, target));
    else if (planted == QLatin1String("dangling"))
        QVERIFY(QFile::link(missing, target));
    else if (planted == QLatin1String("fifo"))
        QVERIFY(HostileFiles::makeFifo(target));
    else
        QVERIFY(QDir().mkdir(target));
    QCOMPARE(copy.fileName(), target);

    expectWarning("^Autosave: .* is not a plain file of this user; it is left as it is and the copy is not written\\.$");
    QCOMPARE(copy.save(fixture.project, fixture.cipher), SaveResult::NotRegularFile);
    QVERIFY(fixture.victimIntact());
    QVERIFY(!QFileInfo::exists(missing));
    QCOMPARE(planted == QLatin1String("fifo"), HostileFiles::isFifo(target));
    QCOMPARE(planted == QLatin1String("folder"), QFileInfo(target).isDir() && !QFileInfo(target).isSymLink());

    // Nothing of it is recovered; a link, a pipe or a folder beside the file is named in the log.
    if (beside)
        expectWarning("^Autosave: .* is not a plain file; it is not recovered\\.$");
    QCOMPARE(copy.recoverable(), QString());
}

void TestAutosaveCopy::equalNamesInDifferentFoldersKeepTheirCopies()
{
    Fixture fixture;
    QVERIFY(QDir(fixture.dir.path()).mkdir(QStringLiteral("other")));
    FileBytes::write(fixture.dir.filePath(QStringLiteral("other/plain")), "not a folder");
    const AutosaveCopy first = fixture.copyOf(fixture.homeless(QStringLiteral("bench.prj")));
    const AutosaveCopy second = fixture.copyOf(fixture.dir.filePath(QStringLiteral("other/plain/bench.prj")));
    QVERIFY(first.fileName() != second.fileName());

    const Project firstProject = fixture.project;
    QCOMPARE(first.save(firstProject, fixture.cipher), SaveResult::Saved);
    fixture.project.name = "the other bench";
    QCOMPARE(second.save(fixture.project, fixture.cipher), SaveResult::Saved);
    QVERIFY(fixture.loads(second.recoverable()));
    fixture.project = firstProject;
    QVERIFY(fixture.loads(first.recoverable()));
}

void TestAutosaveCopy::recoverable()
{
    Fixture fixture;
    // A project folder that took its copy beside the file and later one in the private folder:
    // the copy beside it comes first, as it is the one a save writes to while it exists.
    const QString project = fixture.inProjects(QStringLiteral("a.prj"));
    const AutosaveCopy copy = fixture.copyOf(project);
    QCOMPARE(copy.recoverable(), QString());

    QVERIFY(QDir().mkdir(fixture.privateFolder()));
    QVERIFY(QFile::setPermissions(fixture.privateFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QCOMPARE(copy.recoverable(), QString());
    QCOMPARE(ProjectFile::save(fixture.project, fixture.cipher, copy.inPrivateFolder()), SaveResult::Saved);
    QCOMPARE(copy.recoverable(), copy.inPrivateFolder());

    QCOMPARE(copy.save(fixture.project, fixture.cipher), SaveResult::Saved);
    QCOMPARE(copy.fileName(), copy.beside());
    QCOMPARE(copy.recoverable(), copy.beside());

    // A pipe in place of the copy beside it is passed over for the private one.
    QVERIFY(QFile::remove(copy.beside()));
    QVERIFY(HostileFiles::makeFifo(copy.beside()));
    expectWarning("^Autosave: .* is not a plain file; it is not recovered\\.$");
    QCOMPARE(copy.recoverable(), copy.inPrivateFolder());
}

void TestAutosaveCopy::removeTakesTheCopyWhereverItIs()
{
    Fixture fixture;
    const QString project = fixture.inProjects(QStringLiteral("a.prj"));
    const AutosaveCopy copy = fixture.copyOf(project);
    QVERIFY(QDir().mkdir(fixture.privateFolder()));
    QVERIFY(QFile::setPermissions(fixture.privateFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QCOMPARE(ProjectFile::save(fixture.project, fixture.cipher, copy.inPrivateFolder()), SaveResult::Saved);
    QCOMPARE(copy.save(fixture.project, fixture.cipher), SaveResult::Saved);
    QVERIFY(QFileInfo::exists(copy.beside()));

    copy.remove();
    QVERIFY(!QFileInfo::exists(copy.beside()));
    QVERIFY(!QFileInfo::exists(copy.inPrivateFolder()));
    QCOMPARE(copy.recoverable(), QString());
    // A link at the copy's name is not the copy: neither it nor what it points to goes.
    QVERIFY(QFile::link(fixture.dir.filePath(QStringLiteral("victim")), copy.beside()));
    copy.remove();
    QVERIFY(QFileInfo(copy.beside()).isSymLink());
    QVERIFY(fixture.victimIntact());
    QVERIFY(QFileInfo::exists(fixture.dir.filePath(QStringLiteral("projects"))));
}

QTEST_GUILESS_MAIN(TestAutosaveCopy)
#include "tst_autosavecopy.moc"
