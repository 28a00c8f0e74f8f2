/*
 * Exercises saving, loading, encoding and decoding of encrypted project files, through real files
 * in temporary folders as well as in memory. Most tests build a sample project, pass it through a
 * cipher with one shared key, and compare what comes back with what went in. Failure tests start
 * from an open project and check both the reported result and that the project, or the file
 * already on disk, is unchanged. Slots ending in _data supply the rows for the slot of the same
 * name, which QtTest runs once per row. Each test makes its own temporary folder, so no order
 * between tests is needed.
 */
#include "storage/projectcipher.h"
#include "storage/projectdocument.h"
#include "storage/projectfile.h"
#include "tests/storage/filebytes.h"
#include "tests/storage/sampleproject.h"
#include "tests/storage/hostilefiles.h"
#include "tests/storage/testenvelope.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using ProjectFile::LoadResult;
using ProjectFile::SaveResult;

namespace {

// Reading needs the same key as writing. Rows that want a wrong key derive it from this one, as
// ~kKey or kKey + 1, so it cannot match by accident.
constexpr quint64 kKey = 0x1122334455667788ULL;

// A project that is open when a load fails must come out of it untouched.
struct OpenProject {
    // Declared first because members are initialised in declaration order: project is copied from
    // before, which must already exist. Being const, before stays a reliable reference for the
    // comparison after the failed load.
    const Project before = SampleProject::full();
    Project project = before;
};

} // namespace

class TestProjectFile : public QObject {
    Q_OBJECT

private slots:
    void envelopeRoundTrip();
    void damagedEnvelopeLeavesTheProject_data();
    void damagedEnvelopeLeavesTheProject();
    void saveAndLoadThroughAFile();
    void recordingBesideTheProjectMovesWithIt();
    void recordingKeptElsewhereStaysAbsolute_data();
    void recordingKeptElsewhereStaysAbsolute();
    void loadFailures_data();
    void loadFailures();
    void inputsThatAreNotProjectFilesAreNotRead_data();
    void inputsThatAreNotProjectFilesAreNotRead();
    void failedSaveKeepsThePreviousFile();
    void documentsStayWithinWhatTheReaderTakes();
    void projectOfTwentyThousandStepsSavesAndReadsBack();
    void refusedPathsCannotBeOpened_data();
    void refusedPathsCannotBeOpened();
    void pipesAndDevicesAreNotReplaced_data();
    void pipesAndDevicesAreNotReplaced();
    void readOnlyDirectoryStillTakesTheFile();
    void truncatedEnvelopesAreRefused();
    void randomBytesNeverCrashTheLoader();
};

void TestProjectFile::envelopeRoundTrip()
{
    const ProjectCipher cipher(kKey);
    const Project original = SampleProject::full();
    const QByteArray envelope = ProjectFile::encode(original, cipher);
    // Checks the decrypted text on its own, since a mistake made alike in encode and decode would
    // cancel out in the round trip below.
    QCOMPARE(cipher.decrypt(envelope), ProjectDocument::toText(original));

    Project loaded;
    QVERIFY(ProjectFile::decode(envelope, cipher, loaded));
    QVERIFY(loaded == original);
}

void TestProjectFile::damagedEnvelopeLeavesTheProject_data()
{
    QTest::addColumn<QByteArray>("envelope");
    QTest::addColumn<QString>("warning");

    const ProjectCipher cipher(kKey);
    QByteArray flipped = ProjectFile::encode(SampleProject::full(), cipher);
    // XOR with 0x10 turns over exactly one bit, so the byte is sure to differ whatever its value
    // was; 0x41, for example, becomes 0x51. Writing a fixed value could leave the envelope intact
    // by chance.
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x10);

    QTest::newRow("other key") << ProjectFile::encode(SampleProject::full(), ProjectCipher(~kKey)) << QString();
    QTest::newRow("changed byte") << flipped << QString();
    QTest::newRow("empty") << QByteArray() << QString();
    // Unlike the row above, this is a well-formed envelope under the right key with nothing
    // inside. Decryption has nothing to object to, so the refusal has to come from reading the
    // document.
    QTest::newRow("empty text") << cipher.encrypt(QByteArray()) << QString();
    QTest::newRow("text that is not JSON") << cipher.encrypt("name = x") << QString();
    QTest::newRow("plain JSON") << ProjectDocument::toText(SampleProject::full())
                                << QStringLiteral("Invalid version or not a cyphertext.");
}

void TestProjectFile::damagedEnvelopeLeavesTheProject()
{
    QFETCH(QByteArray, envelope);
    QFETCH(QString, warning);
    // Must be registered before decode runs. QtTest also fails a test whose expected message never
    // arrives, so this line checks that the warning is given, not merely that it is tolerated.
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));

    OpenProject open;
    QVERIFY(!ProjectFile::decode(envelope, ProjectCipher(kKey), open.project));
    QVERIFY(open.project == open.before);
}

void TestProjectFile::saveAndLoadThroughAFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The name is deliberately not ASCII, so the path has to survive conversion to the file
    // system's encoding in both save and load.
    const QString fileName = dir.filePath(QStringLiteral("проект.prj"));
    const ProjectCipher cipher(kKey);
    const Project original = SampleProject::full();

    // A different project is saved first, so that the second save has to replace an existing file.
    // Any remains of the old content would show up in the comparisons below.
    QCOMPARE(ProjectFile::save(Project(QByteArray("old")), cipher, fileName), SaveResult::Saved);
    QCOMPARE(ProjectFile::save(original, cipher, fileName), SaveResult::Saved);
    QCOMPARE(cipher.decrypt(FileBytes::read(fileName)), ProjectDocument::toText(original));
    // Nothing but the file is left behind in the directory.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("проект.prj")});

    Project loaded;
    QCOMPARE(ProjectFile::load(fileName, cipher, loaded), LoadResult::Loaded);
    QVERIFY(loaded == original);
}

namespace {

// Builds the smallest project that refers to a recording: one test with one COMTRADE signal. The
// path is only stored as UTF-8 bytes here; the file it names need not exist.
Project withRecording(const QString& path)
{
    ComtradeSignal signal;
    signal.fileName = path.toUtf8();
    // One channel is assigned so that a test can see the rest of the signal survive when load
    // changes the file name.
    signal.channel(OutputSignal::CurrentA) = "IA";
    Test test(QByteArray("recording"));
    test.setComtrade(signal);
    Project project(QByteArray("p"));
    project.tests = {test};
    return project;
}

// Returns the stored signal of the first test as raw JSON, bypassing the project loader, so that
// tests see which fields are really in the file. If the file cannot be read or a level is missing,
// the result is an empty object, not an error, so callers should also check for a value they
// expect.
QJsonObject comtradeOf(const QString& projectFile)
{
    QByteArray envelope;
    if (RegularFile::read(projectFile, ProjectFile::kMaxFileSize, envelope) != RegularFile::ReadResult::Read)
        return QJsonObject();
    const QJsonDocument document = QJsonDocument::fromJson(ProjectCipher(kKey).decrypt(envelope));
    return document.object().value("tests").toArray().at(0).toObject().value("signalComtrade").toObject();
}

} // namespace

// A recording in a folder below the project's is kept relative to it as well: the project's
// folder, moved to the bench PC with its recordings, plays them from where they now are.
void TestProjectFile::recordingBesideTheProjectMovesWithIt()
{
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath("office/fault/rec"));
    const QString recording = root.filePath("office/fault/rec/trip.cfg");
    QVERIFY(FileBytes::write(recording, "cfg"));
    const QString file = root.filePath("office/fault/p.prj");
    const ProjectCipher cipher(kKey);
    QCOMPARE(ProjectFile::save(withRecording(recording), cipher, file), SaveResult::Saved);
    const QJsonObject stored = comtradeOf(file);
    QCOMPARE(stored.value("fileName").toString(), recording);
    // Relative to the folder of the project file, not to the working directory:
    // office/fault/rec/trip.cfg seen from office/fault is rec/trip.cfg.
    QCOMPARE(stored.value("relativeFileName").toString(), QStringLiteral("rec/trip.cfg"));

    Project loaded;
    QCOMPARE(ProjectFile::load(file, cipher, loaded), LoadResult::Loaded);
    // Nothing has moved yet, so the stored absolute path and the relative one lead to the same
    // file.
    QCOMPARE(loaded.tests.at(0).comtrade()->fileName, recording.toUtf8());

    // The folder moves: the recording is read where it went.
    QVERIFY(QDir(root.path()).rename("office/fault", "bench"));
    // After the rename nothing is left under office/fault, so the absolute path is dead. The
    // relative name, joined to the project's new folder, gives bench/rec/trip.cfg, which exists.
    QCOMPARE(ProjectFile::load(root.filePath("bench/p.prj"), cipher, loaded), LoadResult::Loaded);
    QCOMPARE(loaded.tests.at(0).comtrade()->fileName, root.filePath("bench/rec/trip.cfg").toUtf8());
    QCOMPARE(loaded.tests.at(0).comtrade()->channel(OutputSignal::CurrentA), QByteArray("IA"));

    // The project alone copied elsewhere: its recording is still where the absolute path says.
    QVERIFY(QDir(root.path()).mkpath("office/fault"));
    // Puts the recording back at its original absolute path. The folder above it had to be made
    // again, because the earlier rename took it away.
    QVERIFY(QDir(root.path()).rename("bench/rec", "office/fault/rec"));
    QVERIFY(QFile::copy(root.filePath("bench/p.prj"), root.filePath("copy.prj")));
    // From copy.prj the relative name would mean rec/trip.cfg directly below the root, where there
    // is nothing. Load therefore has to fall back on the absolute path.
    QCOMPARE(ProjectFile::load(root.filePath("copy.prj"), cipher, loaded), LoadResult::Loaded);
    QCOMPARE(loaded.tests.at(0).comtrade()->fileName, recording.toUtf8());
}

void TestProjectFile::recordingKeptElsewhereStaysAbsolute_data()
{
    QTest::addColumn<QString>("recording"); // below the temporary folder
    QTest::addColumn<QString>("project");

    QTest::newRow("in a parent folder") << "trip.cfg" << "projects/p.prj";
    QTest::newRow("in a sibling folder") << "recordings/trip.cfg" << "projects/p.prj";
    // Guards against comparing paths as bare strings: "projects2/trip.cfg" begins with "projects"
    // but does not lie in that folder. Only a comparison that respects the separator gets this
    // right.
    QTest::newRow("in a folder whose name begins as the project's") << "projects2/trip.cfg" << "projects/p.prj";
}

// Such a file is written as before, byte for byte, and read back as before.
void TestProjectFile::recordingKeptElsewhereStaysAbsolute()
{
    QFETCH(QString, recording);
    QFETCH(QString, project);
    QTemporaryDir root;
    // All three folders are made for every row, whichever one it uses. The recording itself is not
    // created, so its path has to be kept even though no file is there.
    QVERIFY(QDir(root.path()).mkpath("projects") && QDir(root.path()).mkpath("recordings")
            && QDir(root.path()).mkpath("projects2"));
    const QString path = root.filePath(recording);
    const ProjectCipher cipher(kKey);
    const QString file = root.filePath(project);
    const Project saved = withRecording(path);
    QCOMPARE(ProjectFile::save(saved, cipher, file), SaveResult::Saved);
    QVERIFY(!comtradeOf(file).contains("relativeFileName"));
    // The check above would also pass on the empty object that comtradeOf returns after a failure.
    // Finding the expected path proves that the signal was really read.
    QCOMPARE(comtradeOf(file).value("fileName").toString(), path);
    QByteArray envelope;
    QCOMPARE(RegularFile::read(file, ProjectFile::kMaxFileSize, envelope), RegularFile::ReadResult::Read);
    // toStoredText is given only the project and a limit, not where the file goes, so its text
    // cannot hold a relative name. Equality shows that save added nothing for this recording.
    QCOMPARE(cipher.decrypt(envelope), ProjectDocument::toStoredText(saved, ProjectFile::kMaxDocumentSize));
    Project loaded;
    QCOMPARE(ProjectFile::load(file, cipher, loaded), LoadResult::Loaded);
    QCOMPARE(loaded.tests.at(0).comtrade()->fileName, path.toUtf8());
}

void TestProjectFile::loadFailures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    // Results travel through the table as int, which spares the enum a metatype declaration; the
    // test casts the actual result the same way.
    QTest::addColumn<int>("result");

    QTest::newRow("missing") << "missing.prj" << QByteArray() << int(LoadResult::CannotOpen);
    QTest::newRow("directory") << "." << QByteArray() << int(LoadResult::CannotOpen);
    // QByteArray("") is empty but not null, while the rows above use a null QByteArray(). The test
    // writes a file only for content that is not null, so this row gets a file of zero bytes and
    // those rows get none.
    QTest::newRow("empty file") << "empty.prj" << QByteArray("") << int(LoadResult::Damaged);
    QTest::newRow("other key") << "other.prj" << ProjectFile::encode(SampleProject::full(), ProjectCipher(kKey + 1))
                               << int(LoadResult::Damaged);
}

void TestProjectFile::loadFailures()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(int, result);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fileName = dir.filePath(name);
    if (!content.isNull())
        QVERIFY(FileBytes::write(fileName, content));

    OpenProject open;
    QCOMPARE(int(ProjectFile::load(fileName, ProjectCipher(kKey), open.project)), result);
    QVERIFY(open.project == open.before);
}

void TestProjectFile::inputsThatAreNotProjectFilesAreNotRead_data()
{
    QTest::addColumn<QString>("input"); // "fifo", "sparse" or a path
    QTest::addColumn<int>("result");
    // The finer reason behind the load result. It shows that the input was turned away for its
    // type or size, and not because of what was read from it.
    QTest::addColumn<int>("read");

    QTest::newRow("endless device") << "/dev/zero" << int(LoadResult::CannotOpen)
                                    << int(RegularFile::ReadResult::NotRegularFile);
    // Nobody writes to it: opening it for reading the usual way would wait for ever.
    QTest::newRow("pipe") << "fifo" << int(LoadResult::CannotOpen) << int(RegularFile::ReadResult::NotRegularFile);
    // 2 GiB of holes: refused by its size, before a byte of it is read.
    QTest::newRow("file larger than any envelope") << "sparse" << int(LoadResult::Damaged)
                                                   << int(RegularFile::ReadResult::TooLarge);
}

void TestProjectFile::inputsThatAreNotProjectFilesAreNotRead()
{
    QFETCH(QString, input);
    QFETCH(int, result);
    QFETCH(int, read);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // An absolute path is used as it stands; any other input is a kind of file to be made inside
    // the temporary folder.
    const QString fileName = input.startsWith(QLatin1Char('/')) ? input : dir.filePath(QStringLiteral("input.prj"));
    const HostileFiles::Made made = HostileFiles::make(input, fileName);
    // Being unable to make such a file on this system is not a failure of the loader, so the row
    // is skipped. Any other outcome than success fails in the check below.
    if (made == HostileFiles::Made::NotHere)
        QSKIP("it cannot be made here");
    QVERIFY(made == HostileFiles::Made::Yes);

    OpenProject open;
    // Starts as Read, which no row expects, so the test fails if load leaves the variable unset.
    RegularFile::ReadResult readResult = RegularFile::ReadResult::Read;
    QCOMPARE(int(ProjectFile::load(fileName, ProjectCipher(kKey), open.project, &readResult)), result);
    QCOMPARE(int(readResult), read);
    QVERIFY(open.project == open.before);
}

void TestProjectFile::failedSaveKeepsThePreviousFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fileName = dir.filePath(QStringLiteral("a.prj"));
    QCOMPARE(ProjectFile::save(SampleProject::full(), ProjectCipher(kKey), fileName), SaveResult::Saved);
    const QByteArray previous = FileBytes::read(fileName);

    // A cipher that stores nothing: the file must not be emptied on the way.
    QTest::ignoreMessage(QtWarningMsg, "No key set.");
    QCOMPARE(ProjectFile::save(Project(), ProjectCipher(), fileName), SaveResult::WriteFailed);
    QCOMPARE(FileBytes::read(fileName), previous);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("a.prj")});
}

void TestProjectFile::documentsStayWithinWhatTheReaderTakes()
{
    const Project project = SampleProject::full();
    const QByteArray indented = ProjectDocument::toText(project);
    const QByteArray compact = QJsonDocument::fromJson(indented).toJson(QJsonDocument::Compact);
    QVERIFY(compact.size() < indented.size());

    // What fits is written as ever; what would not fit indented goes compact; what does not
    // fit either way is not written at all.
    QCOMPARE(ProjectDocument::toStoredText(project, indented.size()), indented);
    // The limit is inclusive at both steps. If the indented text had 1000 bytes and the compact
    // one 600, a limit of 1000 would give the indented text, 999 and 600 the compact one, and 599
    // an empty array.
    QCOMPARE(ProjectDocument::toStoredText(project, indented.size() - 1), compact);
    QCOMPARE(ProjectDocument::toStoredText(project, compact.size()), compact);
    QCOMPARE(ProjectDocument::toStoredText(project, compact.size() - 1), QByteArray());

    // The refusal names the limit.
    QCOMPARE(ProjectFile::describe(SaveResult::TooLarge, QStringLiteral("a.prj")),
             QStringLiteral("cannot write a.prj: the project's document would be longer than 268435456 bytes, the most "
                            "a project file can hold; what was there before is left as it was"));
}

// Every step with all its harmonics and results: indented, such a project (about 440 MB) is
// longer than the reader inflates, so it has to be written compact to be read again.
void TestProjectFile::projectOfTwentyThousandStepsSavesAndReadsBack()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fileName = dir.filePath(QStringLiteral("long.prj"));
    Project project(QByteArray("long"));
    Test test(QByteArray("20000"));
    // The same step is added again and again; only the bulk matters. About 440 MB over 20000 steps
    // is some 22 kB of indented text per step.
    const ManualStep step = SampleProject::richStep();
    for (int i = 0; i < 20000; ++i)
        test.addStep(step);
    project.tests.push_back(test);

    // Confirms the premise of the test. If the sample step shrank until the indented text fitted,
    // save would have no reason to write compact text and the checks below would lose their
    // meaning.
    QVERIFY(ProjectDocument::toText(project).size() > ProjectCipher::kMaxInflatedSize);

    const ProjectCipher cipher(kKey);
    QCOMPARE(ProjectFile::save(project, cipher, fileName), SaveResult::Saved);
    const QByteArray text = cipher.decrypt(FileBytes::read(fileName));
    QVERIFY(text.size() <= ProjectCipher::kMaxInflatedSize);
    // Compact JSON has no line breaks between its tokens, and a line break inside a string is
    // escaped, so a raw newline byte could only come from the indented form.
    QVERIFY(!text.contains('\n'));
    Project loaded;
    QCOMPARE(ProjectFile::load(fileName, cipher, loaded), LoadResult::Loaded);
    QVERIFY(loaded == project);
}

void TestProjectFile::refusedPathsCannotBeOpened_data()
{
    QTest::addColumn<QString>("relativePath");
    QTest::newRow("directory that does not exist") << QStringLiteral("gone/a.prj");
    QTest::newRow("file name that is a directory") << QStringLiteral("folder");
}

void TestProjectFile::refusedPathsCannotBeOpened()
{
    QFETCH(QString, relativePath);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    // Gives the folder some content, so that a save which cleared or replaced the folder would be
    // noticed.
    QVERIFY(FileBytes::write(dir.filePath(QStringLiteral("folder/inside.prj")), "keep"));

    const QString fileName = dir.filePath(relativePath);
    QCOMPARE(ProjectFile::save(SampleProject::full(), ProjectCipher(kKey), fileName), SaveResult::CannotOpen);
    // Save must not create missing folders on the way to a refusal.
    QVERIFY(!QFileInfo(dir.filePath(QStringLiteral("gone"))).exists());
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("folder"))).isDir());
    QCOMPARE(FileBytes::read(dir.filePath(QStringLiteral("folder/inside.prj"))), QByteArray("keep"));
}

void TestProjectFile::pipesAndDevicesAreNotReplaced_data()
{
    QTest::addColumn<QString>("target"); // "fifo", "null node", "link to null node" or "/dev/null"
    QTest::newRow("pipe nobody reads") << "fifo";
    QTest::newRow("device node") << "null node";
    QTest::newRow("link to a device node") << "link to null node";
    // Only where a failing guard could not replace it: as root the private node stands in.
    if (::geteuid() != 0)
        QTest::newRow("the null device") << "/dev/null";
}

void TestProjectFile::pipesAndDevicesAreNotReplaced()
{
    QFETCH(QString, target);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fileName = target.startsWith(QLatin1Char('/')) ? target : dir.filePath(QStringLiteral("target.prj"));
    // Only the two "null node" rows put something here. For the others the path stays empty, and
    // its identity is compared before and after all the same.
    const QString node = dir.filePath(QStringLiteral("null"));
    if (target == QLatin1String("fifo")) {
        QVERIFY(HostileFiles::makeFifo(fileName));
    } else if (target.contains(QLatin1String("null node"))) {
        // A private node of the null device: a save that took it for a file would swap it for one.
        if (!HostileFiles::makeNullDevice(node))
            QSKIP("device nodes cannot be made here");
        // For "device node" the node is moved to the target's name, so nothing remains at its
        // first path. For the link row it stays there and the target is a symbolic link to it, so
        // both have to survive.
        if (target == QLatin1String("null node"))
            QVERIFY(QFile::rename(node, fileName));
        else
            QVERIFY(QFile::link(node, fileName));
    }
    // Both identities are taken before the save; the checks afterwards would have nothing to
    // compare with otherwise.
    const HostileFiles::Identity before = HostileFiles::identity(fileName);
    const HostileFiles::Identity nodeBefore = HostileFiles::identity(node);

    QCOMPARE(ProjectFile::save(SampleProject::full(), ProjectCipher(kKey), fileName), SaveResult::NotRegularFile);
    QVERIFY(HostileFiles::identity(fileName) == before);
    QVERIFY(HostileFiles::identity(node) == nodeBefore);
    // No temporary file is left behind either.
    QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    // The listing includes QDir::System because pipes and device nodes do not count as ordinary
    // files. "null" is present only in the link row; removeOne does nothing when it is absent.
    // What remains is the target alone, or nothing when the target is /dev/null.
    left.removeOne(QStringLiteral("null"));
    QCOMPARE(left, target.startsWith(QLatin1Char('/')) ? QStringList() : QStringList{QStringLiteral("target.prj")});
}

void TestProjectFile::readOnlyDirectoryStillTakesTheFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString locked = dir.filePath(QStringLiteral("locked"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("locked")));
    const QString fileName = locked + QStringLiteral("/a.prj");
    QVERIFY(FileBytes::write(fileName, "old"));
    // Without write permission no entry can be created or renamed in the folder, so a save cannot
    // go through a new file beside the old one and has to write into the existing file. The
    // execute permission is still needed to reach that file at all.
    QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
    // Tries the restriction out instead of asking who the user is: root, for one, is not stopped
    // by these permissions, and the test would then prove nothing.
    const bool refusesNewFiles = !FileBytes::write(locked + QStringLiteral("/probe"), "x");
    if (!refusesNewFiles) {
        // Write permission has to be back before the skip leaves the function, so that the
        // temporary folder can be removed.
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QSKIP("this user is not held back by directory permissions");
    }

    const ProjectCipher cipher(kKey);
    const Project original = SampleProject::full();
    // The result is kept and compared only after the permissions are restored. A failing QCOMPARE
    // returns at once and would leave the folder locked.
    const SaveResult result = ProjectFile::save(original, cipher, fileName);
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(result, SaveResult::Saved);
    Project loaded;
    QCOMPARE(ProjectFile::load(fileName, cipher, loaded), LoadResult::Loaded);
    QVERIFY(loaded == original);
}

void TestProjectFile::truncatedEnvelopesAreRefused()
{
    const ProjectCipher cipher(kKey);
    const QByteArray envelope = ProjectFile::encode(SampleProject::full(), cipher);
    // Tries every length from zero up to one byte short of the whole; for an envelope of 300 bytes
    // that is 0 to 299. The full length is left out because it would rightly be accepted.
    for (int size = 0; size < envelope.size(); ++size) {
        OpenProject open;
        // Each cut must be refused and must also leave the project alone. A fresh OpenProject per
        // length keeps one failure from influencing the next.
        if (ProjectFile::decode(envelope.left(size), cipher, open.project) || !(open.project == open.before))
            QFAIL(qPrintable(QStringLiteral("an envelope cut to %1 bytes was taken").arg(size)));
    }
}

void TestProjectFile::randomBytesNeverCrashTheLoader()
{
    // Envelopes of every flag combination around random bodies, and random bodies inside
    // well-formed envelopes without an integrity field, so that the inflater and the JSON
    // reader see garbage too.
    QRandomGenerator random(20240601);
    const ProjectCipher cipher(kKey);
    // The generator has a fixed seed, so every run sees the same sequence and the round number in
    // a failure message is enough to reproduce it.
    for (int round = 0; round < 2000; ++round) {
        // The upper bound is exclusive, so the length is 1 to 599 and never zero. The bytes can
        // start uninitialised because the loop below fills each one.
        QByteArray bytes(int(random.bounded(1, 600)), Qt::Uninitialized);
        for (char& byte : bytes)
            byte = char(random.bounded(256));
        // Gives 0 to 7, that is, every combination of three flag bits.
        const quint8 flags = quint8(random.bounded(8));
        // Odd rounds get a properly built envelope and use only the lowest flag bit: flags of 6
        // become 0, and 7 become 1. Even rounds put the byte 3 and all three flag bits directly
        // before the random body.
        const QByteArray envelope = round % 2 ? TestEnvelope::build(kKey, flags & 1, bytes)
                                              : QByteArray(1, '\x03') + char(flags) + bytes;
        OpenProject open;
        if (ProjectFile::decode(envelope, cipher, open.project))
            QFAIL(qPrintable(QStringLiteral("random bytes loaded as a project in round %1").arg(round)));
        // A refusal is not enough: garbage that got as far as the JSON reader must not have
        // changed part of the project either.
        QVERIFY(open.project == open.before);
    }
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc include after it is
// required because the class with Q_OBJECT is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(TestProjectFile)
#include "tst_projectfile.moc"
