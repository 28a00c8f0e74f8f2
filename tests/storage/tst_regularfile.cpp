// The one writer every file of the program goes through, and the storage writers on top of it,
// when the disk fails them: at opening, at a write, at the flush or at the commit. The file
// that was there keeps every byte, nothing is left behind, and the system's reason comes back.
// Also which names lead to the same file.

#include "storage/autosavecopy.h"
#include "storage/csvexport.h"
#include "storage/projectcipher.h"
#include "storage/projectfile.h"
#include "storage/regularfile.h"
#include "tests/common/fulldisk.h"
#include "tests/storage/filebytes.h"
#include "tests/storage/sampleproject.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using RegularFile::Stage;
using RegularFile::WriteResult;

Q_DECLARE_METATYPE(RegularFile::Stage)

namespace {

constexpr quint64 kKey = 0x1122334455667788ULL;
const QByteArray kEarlier("what was there before\n");

// Makes every write fail at one stage for as long as it lives.
struct FailingWrites {
    explicit FailingWrites(Stage stage) { RegularFile::failWritesAt(stage); }
    ~FailingWrites() { RegularFile::failWritesAt(std::nullopt); }
};

// The writers, each as a call that writes `fileName` and tells whether it was written, with
// the system's reason for a failure.
using WriteCall = std::function<bool(const QString& fileName, QString& reason)>;

WriteCall writerNamed(const QString& name)
{
    if (name == QLatin1String("whole file"))
        return [](const QString& fileName, QString& reason) {
            return RegularFile::write(fileName, QByteArray(100000, 'n'), &reason) == WriteResult::Written;
        };
    if (name == QLatin1String("piece by piece"))
        return [](const QString& fileName, QString& reason) {
            RegularFile::Writer writer(fileName);
            if (writer.open() == WriteResult::Written) {
                for (int i = 0; i < 100; ++i)
                    writer.write(QByteArray(1000, 'p'));
                if (writer.commit() == WriteResult::Written)
                    return true;
            }
            reason = writer.reason();
            return false;
        };
    if (name == QLatin1String("project"))
        return [](const QString& fileName, QString& reason) {
            return ProjectFile::save(SampleProject::full(), ProjectCipher(kKey), fileName, &reason)
                   == ProjectFile::SaveResult::Saved;
        };
    if (name == QLatin1String("CSV"))
        return [](const QString& fileName, QString& reason) {
            return CsvExport::save(SampleProject::csvDigits(), QStringLiteral("4 января 2027 г. 16:00:00"), fileName,
                                   &reason)
                   == WriteResult::Written;
        };
    return {};
}

} // namespace

class TestRegularFile : public QObject {
    Q_OBJECT

private slots:
    void failedWriteKeepsTheEarlierFile_data();
    void failedWriteKeepsTheEarlierFile();
    void autosaveCopyKeepsTheEarlierCopy_data();
    void autosaveCopyKeepsTheEarlierCopy();
    void writesAfterTheFailureEndedSucceed();
    void writtenInPlaceGetsItsOldContentBack_data();
    void writtenInPlaceGetsItsOldContentBack();
    void fullFileSystem_data();
    void fullFileSystem();
    void sameFile_data();
    void sameFile();
};

void TestRegularFile::failedWriteKeepsTheEarlierFile_data()
{
    QTest::addColumn<QString>("writer");
    QTest::addColumn<Stage>("stage");
    const std::pair<const char*, Stage> stages[] = {
        {"open", Stage::Open}, {"write", Stage::Write}, {"flush", Stage::Flush}, {"commit", Stage::Commit}};
    for (const char* writer : {"whole file", "piece by piece", "project", "CSV"}) {
        for (const auto& [stageName, stage] : stages)
            QTest::addRow("%s, at %s", writer, stageName) << QString::fromLatin1(writer) << stage;
    }
}

void TestRegularFile::failedWriteKeepsTheEarlierFile()
{
    QFETCH(QString, writer);
    QFETCH(Stage, stage);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fileName = dir.filePath(QStringLiteral("target"));
    QVERIFY(FileBytes::write(fileName, kEarlier));

    QString reason;
    {
        const FailingWrites failing(stage);
        QVERIFY(!writerNamed(writer)(fileName, reason));
    }
    QCOMPARE(reason, QStringLiteral("No space left on device"));
    QCOMPARE(FileBytes::read(fileName), kEarlier);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("target")});

    // Without the failure the same call writes the file.
    QVERIFY(writerNamed(writer)(fileName, reason));
    QVERIFY(FileBytes::read(fileName) != kEarlier);
}

void TestRegularFile::autosaveCopyKeepsTheEarlierCopy_data()
{
    QTest::addColumn<Stage>("stage");
    QTest::newRow("open") << Stage::Open;
    QTest::newRow("write") << Stage::Write;
    QTest::newRow("flush") << Stage::Flush;
    QTest::newRow("commit") << Stage::Commit;
}

void TestRegularFile::autosaveCopyKeepsTheEarlierCopy()
{
    QFETCH(Stage, stage);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const AutosaveCopy copy(dir.filePath(QStringLiteral("a.prj")), dir.path());
    const ProjectCipher cipher(kKey);
    QCOMPARE(copy.save(Project(QByteArray("earlier")), cipher), ProjectFile::SaveResult::Saved);
    const QByteArray earlier = FileBytes::read(copy.fileName());

    QString reason;
    {
        const FailingWrites failing(stage);
        const ProjectFile::SaveResult result = copy.save(SampleProject::full(), cipher, &reason);
        QCOMPARE(result, stage == Stage::Open ? ProjectFile::SaveResult::CannotOpen : ProjectFile::SaveResult::WriteFailed);
    }
    QCOMPARE(reason, QStringLiteral("No space left on device"));
    QCOMPARE(FileBytes::read(copy.fileName()), earlier);
}

void TestRegularFile::writesAfterTheFailureEndedSucceed()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fileName = dir.filePath(QStringLiteral("f"));
    RegularFile::failWritesAt(Stage::Commit);
    RegularFile::failWritesAt(std::nullopt);
    QString reason = QStringLiteral("stale");
    QCOMPARE(RegularFile::write(fileName, "new", &reason), WriteResult::Written);
    QCOMPARE(reason, QString());
    QCOMPARE(FileBytes::read(fileName), QByteArray("new"));
}

void TestRegularFile::writtenInPlaceGetsItsOldContentBack_data()
{
    QTest::addColumn<int>("stage");
    QTest::newRow("write") << int(Stage::Write);
    QTest::newRow("flush") << int(Stage::Flush);
    QTest::newRow("commit") << int(Stage::Commit);
}

// A folder that takes no new file but holds a writable one: the file is written in place, so its
// old content is gone the moment it is opened, and a failure must put it back. Directory
// permissions do not hold root back, so as root the writes are made by a child process that
// has become an ordinary user.
void TestRegularFile::writtenInPlaceGetsItsOldContentBack()
{
    QFETCH(int, stage);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("locked"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("locked")));
    const QString fileName = folder + QStringLiteral("/target");
    QVERIFY(FileBytes::write(fileName, kEarlier));
    const QByteArray native = QFile::encodeName(fileName);
    struct stat before {};
    QCOMPARE(::stat(native.constData(), &before), 0);

    // Both writes, the failing and the good one, with the exit status telling how they went.
    const auto writeBoth = [&fileName, stage]() {
        RegularFile::failWritesAt(Stage(stage));
        const WriteResult failed = RegularFile::write(fileName, QByteArray(100000, 'n'));
        RegularFile::failWritesAt(std::nullopt);
        if (failed != WriteResult::WriteFailed)
            return 1;
        if (FileBytes::read(fileName) != kEarlier)
            return 2;
        return RegularFile::write(fileName, "new") == WriteResult::Written ? 0 : 3;
    };
    const bool root = ::geteuid() == 0;
    constexpr uid_t kNobody = 65534;
    if (root) {
        QCOMPARE(::chown(QFile::encodeName(folder).constData(), kNobody, kNobody), 0);
        QCOMPARE(::chown(native.constData(), kNobody, kNobody), 0);
        QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    }
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    int status = -1;
    if (root) {
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                ::_exit(4);
            ::_exit(writeBoth());
        }
        int wait = 0;
        QCOMPARE(::waitpid(child, &wait, 0), child);
        QVERIFY(WIFEXITED(wait));
        status = WEXITSTATUS(wait);
    } else {
        status = writeBoth();
    }
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (status == 4)
        QSKIP("no ordinary user to become");
    QCOMPARE(status, 0);
    QCOMPARE(FileBytes::read(fileName), QByteArray("new"));
    // Written in place indeed: the file is the one that was there, not a renamed new one.
    struct stat after {};
    QCOMPARE(::stat(native.constData(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("target")});
}

void TestRegularFile::fullFileSystem_data()
{
    QTest::addColumn<QString>("writer");
    // A project file of a few kilobytes sits in the write buffer until the flush: the error of
    // a full disk shows only there.
    QTest::newRow("project") << "project";
    QTest::newRow("CSV") << "CSV";
    QTest::newRow("whole file") << "whole file";
    QTest::newRow("piece by piece") << "piece by piece";
}

void TestRegularFile::fullFileSystem()
{
    QFETCH(QString, writer);
    FullDisk disk;
    if (!disk.mounted())
        QSKIP("no right to mount a file system of the test's own");
    const QString fileName = disk.path(QStringLiteral("target"));
    QVERIFY(FileBytes::write(fileName, kEarlier));
    QVERIFY(disk.fill());

    QString reason;
    QVERIFY(!writerNamed(writer)(fileName, reason));
    QCOMPARE(reason, QStringLiteral("No space left on device"));
    QCOMPARE(FileBytes::read(fileName), kEarlier);
    QCOMPARE(QDir(disk.path(QString())).entryList(QDir::Files | QDir::Hidden),
             (QStringList{QStringLiteral(".filler"), QStringLiteral("target")}));
}

void TestRegularFile::sameFile_data()
{
    QTest::addColumn<QString>("output"); // relative to the folder that holds "in" and "sub/"
    QTest::addColumn<bool>("same");

    QTest::newRow("the name itself") << "in" << true;
    QTest::newRow("through . and ..") << "./sub/../in" << true;
    QTest::newRow("a link to it") << "link" << true;
    QTest::newRow("a hard link") << "hard" << true;
    QTest::newRow("a link to a link") << "linklink" << true;
    QTest::newRow("through a linked folder") << "subfolderlink/../in" << false; // ".." of the link's target
    QTest::newRow("a linked folder's file") << "folderlink/in" << true;
    QTest::newRow("another file") << "other" << false;
    QTest::newRow("a name not yet there") << "new" << false;
    QTest::newRow("a name not yet there in a missing folder") << "missing/in" << false;
    QTest::newRow("a file of that name elsewhere") << "sub/in" << false;
}

void TestRegularFile::sameFile()
{
    QFETCH(QString, output);
    QFETCH(bool, same);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QDir folder(dir.path());
    QVERIFY(folder.mkdir(QStringLiteral("sub")) && folder.mkdir(QStringLiteral("sub/deeper")));
    const QString in = folder.filePath(QStringLiteral("in"));
    QVERIFY(FileBytes::write(in, "input"));
    QVERIFY(FileBytes::write(folder.filePath(QStringLiteral("other")), "other"));
    QVERIFY(FileBytes::write(folder.filePath(QStringLiteral("sub/in")), "another input"));
    QVERIFY(QFile::link(in, folder.filePath(QStringLiteral("link"))));
    QVERIFY(QFile::link(folder.filePath(QStringLiteral("link")), folder.filePath(QStringLiteral("linklink"))));
    QVERIFY(QFile::link(dir.path(), folder.filePath(QStringLiteral("folderlink"))));
    QVERIFY(QFile::link(folder.filePath(QStringLiteral("sub/deeper")), folder.filePath(QStringLiteral("subfolderlink"))));
    QCOMPARE(::link(QFile::encodeName(in).constData(), QFile::encodeName(folder.filePath(QStringLiteral("hard"))).constData()),
             0);

    QCOMPARE(RegularFile::sameFile(folder.filePath(output), in), same);
}

QTEST_GUILESS_MAIN(TestRegularFile)
#include "tst_regularfile.moc"
