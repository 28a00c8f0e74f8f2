/*
 * Checks how a directory of project files is read into a tree: which files are listed, in what
 * order, and what an entry holds when its file can't be loaded. A test fills a temporary directory
 * through Folder, reads it with ProjectsTree::read and compares the entries with the projects it
 * saved. Two levels of failure are kept apart: a directory that can't be read gives no tree, while
 * a file that can't be loaded stays in the tree with the reason in its result.
 */
#include "storage/projectcipher.h"
#include "storage/projectdocument.h"
#include "storage/projectfile.h"
#include "storage/projectstree.h"
#include "tests/storage/filebytes.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using ProjectFile::LoadResult;

namespace {

constexpr quint64 kKey = 0x0F1E2D3C4B5A6978ULL;

// Keeps the names in the order given, and an empty list gives a project without tests. The project
// name is the same for all of them, so the order of entries in a tree can't come from it.
Project projectWithTests(const QStringList& names)
{
    Project project("Проект");
    for (const QString& name : names)
        project.tests.push_back(Test(name.toUtf8()));
    return project;
}

// A directory of project files written under the test key.
struct Folder {
    // Deletes the directory and its contents when the Folder goes out of scope, so paths taken
    // from it are valid only as long as it lives.
    QTemporaryDir dir;
    const ProjectCipher cipher{kKey};

    QString path(const QString& name) const { return dir.filePath(name); }
    bool save(const QString& name, const Project& project) const
    {
        return ProjectFile::save(project, cipher, path(name)) == ProjectFile::SaveResult::Saved;
    }
    std::optional<ProjectsTree::Folder> read() const { return ProjectsTree::read(dir.path(), cipher); }
};

// Keeps the order of the tree, so comparing the result with a list checks the sorting as well as
// the selection.
QStringList fileNames(const ProjectsTree::Folder& folder)
{
    QStringList names;
    for (const ProjectsTree::ProjectEntry& entry : folder.projects)
        names << entry.fileName;
    return names;
}

} // namespace

class TestProjectsTree : public QObject {
    Q_OBJECT

private slots:
    void missingDirectoryGivesNothing_data();
    void missingDirectoryGivesNothing();
    void emptyFolderGivesTheRootAlone();
    void projectsSortedByNameWithTheirTests();
    void unreadableFilesAreListedWithTheReason();
    void projectWithoutUuid();
    void hostileFilesAreNotOpened();
};

void TestProjectsTree::missingDirectoryGivesNothing_data()
{
    QTest::addColumn<QString>("relativePath");
    QTest::newRow("never chosen") << QString();
    QTest::newRow("removed") << "gone";
    QTest::newRow("a file") << "file.prj";
}

void TestProjectsTree::missingDirectoryGivesNothing()
{
    QFETCH(QString, relativePath);
    Folder folder;
    QVERIFY(folder.save(QStringLiteral("file.prj"), projectWithTests({QStringLiteral("a")})));
    // An empty path is passed on as it is. Joined to the temporary directory it would name that
    // directory, which exists and would be read.
    const QString directory = relativePath.isEmpty() ? QString() : folder.path(relativePath);
    QVERIFY(!ProjectsTree::read(directory, folder.cipher).has_value());
}

void TestProjectsTree::emptyFolderGivesTheRootAlone()
{
    Folder folder;
    QVERIFY(QDir(folder.dir.path()).mkdir(QStringLiteral("Стенд")));
    // Gives the folder some content that is not a project, so the empty list comes from the
    // selection by name and not from a bare directory.
    QVERIFY(FileBytes::write(folder.path(QStringLiteral("Стенд/notes.txt")), "not a project"));
    // A trailing separator still names the directory.
    const auto read = ProjectsTree::read(folder.path(QStringLiteral("Стенд/")), folder.cipher);
    QVERIFY(read.has_value());
    // QFileInfo::fileName() is empty for a path that ends in a separator, so the name of the root
    // can't be taken from the given path unchanged.
    QCOMPARE(read->name, QStringLiteral("Стенд"));
    QVERIFY(read->projects.empty());
}

void TestProjectsTree::projectsSortedByNameWithTheirTests()
{
    Folder folder;
    const Project second = projectWithTests({QStringLiteral("Третий"), QStringLiteral("Первый"),
                                             QStringLiteral("Второй")});
    const Project first = projectWithTests({QStringLiteral("one")});
    const Project empty = projectWithTests({});
    // Saved before a.prj, so the order of creation differs from the order by name that is expected
    // below.
    QVERIFY(folder.save(QStringLiteral("b.prj"), second));
    QVERIFY(folder.save(QStringLiteral("a.prj"), first));
    QVERIFY(folder.save(QStringLiteral("c.prj"), empty));
    // A valid project under the right key: only its name can keep it out of the list. The
    // directory sub.prj is the opposite case, with a fitting name but not a file.
    QVERIFY(folder.save(QStringLiteral("d.prj.bak"), first));
    QVERIFY(QDir(folder.dir.path()).mkdir(QStringLiteral("sub.prj")));

    const auto read = folder.read();
    QVERIFY(read.has_value());
    QCOMPARE(read->name, QFileInfo(folder.dir.path()).fileName());
    QCOMPARE(fileNames(*read), (QStringList{QStringLiteral("a.prj"), QStringLiteral("b.prj"),
                                            QStringLiteral("c.prj")}));

    const ProjectsTree::ProjectEntry& a = read->projects.at(0);
    QCOMPARE(a.filePath, QFileInfo(folder.path(QStringLiteral("a.prj"))).absoluteFilePath());
    QCOMPARE(a.result, LoadResult::Loaded);
    QCOMPARE(a.uuid, first.uuid);
    QCOMPARE(a.testNames, QStringList{QStringLiteral("one")});

    const ProjectsTree::ProjectEntry& b = read->projects.at(1);
    QCOMPARE(b.uuid, second.uuid);
    // Test names stay in the order of the project. Sorted by alphabet they would come out exactly
    // the other way round, with "Второй" first.
    QCOMPARE(b.testNames, (QStringList{QStringLiteral("Третий"), QStringLiteral("Первый"),
                                       QStringLiteral("Второй")}));

    // A project without tests is still a loaded one. Its empty name list looks like that of a
    // damaged file, and the result is what tells them apart.
    const ProjectsTree::ProjectEntry& c = read->projects.at(2);
    QCOMPARE(c.result, LoadResult::Loaded);
    QCOMPARE(c.uuid, empty.uuid);
    QVERIFY(c.testNames.isEmpty());
}

void TestProjectsTree::unreadableFilesAreListedWithTheReason()
{
    Folder folder;
    const Project project = projectWithTests({QStringLiteral("a"), QStringLiteral("b")});
    QVERIFY(folder.save(QStringLiteral("1-good.prj"), project));
    // Readable JSON with a uuid, but not encrypted. The entry must be Damaged and must not pick up
    // the "x".
    QVERIFY(FileBytes::write(folder.path(QStringLiteral("2-text.prj")), "{\"uuid\": \"x\"}"));
    QVERIFY(FileBytes::write(folder.path(QStringLiteral("3-empty.prj")), QByteArray()));
    // Goes past Folder::save(), which would use the folder's own key.
    QVERIFY(ProjectFile::save(project, ProjectCipher(~kKey), folder.path(QStringLiteral("4-other-key.prj")))
            == ProjectFile::SaveResult::Saved);
    QVERIFY(folder.save(QStringLiteral("5-good.prj"), project));

    const auto read = folder.read();
    QVERIFY(read.has_value());
    QList<LoadResult> results;
    for (const ProjectsTree::ProjectEntry& entry : read->projects) {
        results << entry.result;
        if (entry.result != LoadResult::Loaded) {
            QVERIFY2(entry.uuid.isEmpty(), qPrintable(entry.fileName));
            QVERIFY2(entry.testNames.isEmpty(), qPrintable(entry.fileName));
        }
    }
    // The digits in the file names fix the order, so file 1 is at index 0 and file 5 at index 4. A
    // single unexpected result can be traced to its file that way.
    QCOMPARE(results, (QList<LoadResult>{LoadResult::Loaded, LoadResult::Damaged, LoadResult::Damaged,
                                         LoadResult::Damaged, LoadResult::Loaded}));
    // The files after a damaged one are read as usual.
    QCOMPARE(read->projects.at(4).testNames, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

void TestProjectsTree::projectWithoutUuid()
{
    Folder folder;
    // The envelope is put together by hand, since the field has to be taken out between building
    // the JSON and encrypting it.
    QJsonObject root = ProjectDocument::toJson(projectWithTests({QStringLiteral("t")}));
    root.remove(QStringLiteral("uuid"));
    QVERIFY(FileBytes::write(folder.path(QStringLiteral("old.prj")),
                             folder.cipher.encrypt(QJsonDocument(root).toJson())));

    const auto read = folder.read();
    QVERIFY(read.has_value());
    QCOMPARE(read->projects.size(), size_t(1));
    QCOMPARE(read->projects.at(0).result, LoadResult::Loaded);
    // A missing uuid is no reason to refuse the file. An empty uuid therefore does not mean that
    // loading failed; callers have to look at the result.
    QCOMPARE(read->projects.at(0).uuid, QString());
    QCOMPARE(read->projects.at(0).testNames, QStringList{QStringLiteral("t")});
}

void TestProjectsTree::hostileFilesAreNotOpened()
{
#ifndef Q_OS_UNIX
    QSKIP("pipes and device links are a Unix matter");
#else
    // Opening a pipe for reading waits for a writer that never comes, and a device like
    // /dev/zero never ends: neither may be opened, also not through a link.
    Folder folder;
    // Sorts before the other names, so it is the entry at index 0 and the loop below can start at
    // 1.
    QVERIFY(folder.save(QStringLiteral("a.prj"), projectWithTests({QStringLiteral("a")})));
    // mkfifo() takes a C string in the local encoding. The byte array is kept in a variable
    // because constData() points into it.
    const QByteArray pipe = folder.path(QStringLiteral("pipe.prj")).toLocal8Bit();
    QCOMPARE(mkfifo(pipe.constData(), 0600), 0);
    QVERIFY(QFile::link(folder.path(QStringLiteral("pipe.prj")), folder.path(QStringLiteral("pipe-link.prj"))));
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), folder.path(QStringLiteral("zero.prj"))));

    const auto read = folder.read();
    QVERIFY(read.has_value());
    QCOMPARE(read->projects.at(0).result, LoadResult::Loaded);
    // Checks whatever entries follow the good one, and would pass with none at all. The name
    // checks after it make sure that the two links are among them.
    for (std::size_t i = 1; i < read->projects.size(); ++i)
        QCOMPARE(read->projects.at(i).result, LoadResult::CannotOpen);
    // Links are listed as files whatever they point to.
    QVERIFY(fileNames(*read).contains(QStringLiteral("pipe-link.prj")));
    QVERIFY(fileNames(*read).contains(QStringLiteral("zero.prj")));
#endif
}

QTEST_GUILESS_MAIN(TestProjectsTree)
#include "tst_projectstree.moc"
