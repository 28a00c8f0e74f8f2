// The open project's file, its unsaved-changes mark and title, and the ways it is replaced,
// written, recovered and closed, driven without a window.

#include "tests/ui/scripteddialogs.h"
#include "tests/storage/filebytes.h"

#include "app/identity.h"
#include "storage/projectfile.h"
#include "storage/regularfile.h"
#include "ui/project/projectsession.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Builds a project of tests named T0, T1 and so on, each with a single step. The tests below tell
// which version of a project they are looking at by its number of tests, so that number is the
// argument that matters. With no tests the active index is -1, otherwise the first test is active.
Project projectNamed(const QByteArray& name, int tests)
{
    Project project(name);
    for (int i = 0; i < tests; ++i) {
        Test test(QByteArray("T") + QByteArray::number(i));
        test.addStep();
        project.tests.push_back(test);
    }
    project.activeTestIndex = tests > 0 ? 0 : -1;
    return project;
}

// A session, its dialogs answered from queues, and a folder of its own for project files and
// for the temporary directory autosave copies may fall back to.
struct Fixture {
    // The members are built before this body runs, so TMPDIR is redirected after the session
    // exists and holds for the calls a test makes on it. Without it a stray autosave copy would
    // land in the real temporary directory, where a test could neither find it nor clear it away.
    Fixture()
    {
        QDir(dir.path()).mkdir(QStringLiteral("tmp"));
        qputenv("TMPDIR", path(QStringLiteral("tmp")).toLocal8Bit());
    }
    // This body runs before the members are destroyed, so the variable no longer names the folder
    // by the time QTemporaryDir removes it.
    ~Fixture() { qunsetenv("TMPDIR"); }

    QString path(const QString& name) const { return dir.filePath(name); }
    // Goes straight to ProjectFile with the session's cipher and leaves the session itself out.
    // That makes it fit both for preparing files before they are opened and for playing another
    // program that writes the session's file. A failed save gives an empty name, which callers can
    // check with isEmpty().
    QString write(const QString& name, const Project& project) const
    {
        const QString fileName = path(name);
        return ProjectFile::save(project, session.cipher(), fileName) == ProjectFile::SaveResult::Saved ? fileName
                                                                                                       : QString();
    }
    // The result of the load is not checked: a file that is not there shows up as a project
    // without tests, which the "save as" rows below count as 0.
    Project read(const QString& fileName) const
    {
        Project project;
        ProjectFile::load(fileName, session.cipher(), project);
        return project;
    }
    // The session on a.prj of one test, changed, with its autosave copy written.
    QString editedWithCopy()
    {
        // Leaves three states that differ by count: a.prj holds 1 test, while the project in
        // memory and the copy ~a.prj hold 2. A later count of 2 in a.prj therefore means the
        // change was saved.
        const QString file = write(QStringLiteral("a.prj"), projectNamed("p", 1));
        session.openFile(file);
        session.project().tests.emplace_back(QByteArray("added"));
        // Adding a test directly to the project does not set the mark. It has to be set before
        // autosave(), which writes no copy of an unchanged project.
        session.setModified(true);
        session.autosave();
        return file;
    }

    // The order of these members matters: they are destroyed in reverse, so the session goes
    // first, then the dialogs that answer it, and the folder with its files last.
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    ProjectSession session;
};

// The name an autosave copy has beside its project file: "/d/a.prj" gives "/d/~a.prj". It only
// builds the path and does not look whether the copy exists.
QString copyOf(const QString& fileName)
{
    const QFileInfo file(fileName);
    return file.path() + QStringLiteral("/~") + file.fileName();
}

} // namespace

// QtTest runs a slot once for each row of the slot with the same name and "_data" at its end. Each
// test makes its own Fixture, so no file, queued answer or mark passes from one test or row to the
// next.
class TestProjectSession : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void titleFollowsTheMark();
    void settingsChangeRemakesTheTitle();
    void exportableWithAManualTestOrASearch();
    void restore_data();
    void restore();
    void replaceQuestion_data();
    void replaceQuestion();
    void yesWithoutFileAndCancelledDialog();
    void openOutcomes();
    void saveAndSaveAs();
    void autosaveWritesOnlyAChangedFile();
    void failedWriteKeepsTheFileAndSaysWhy_data();
    void failedWriteKeepsTheFileAndSaysWhy();
    void fileChangedByAnotherProgramIsNotOverwrittenUnasked_data();
    void fileChangedByAnotherProgramIsNotOverwrittenUnasked();
    void fileOnlyTouchedSinceIsSavedWithoutAsking();
    void closing_data();
    void closing();
    void saveDialogSuffix_data();
    void saveDialogSuffix();
};

// QtTest calls this slot by its name, once, before the first test, so the identity is in place
// before any session is built.
void TestProjectSession::initTestCase()
{
    Identity::apply();
}

// A title is made of the application's name, the project's name, the file in brackets if there is
// one, and "*" while changes are unsaved. The two spies separate the title, announced when it
// changes, from the mark, announced at each call.
void TestProjectSession::titleFollowsTheMark()
{
    Fixture f;
    QSignalSpy titles(&f.session, &ProjectSession::titleChanged);
    QSignalSpy marks(&f.session, &ProjectSession::modifiedSet);
    QCOMPARE(f.session.title(), QStringLiteral("Relvex - Новый проект"));

    f.session.setModified(true);
    f.session.setModified(true);
    QCOMPARE(f.session.title(), QStringLiteral("Relvex - Новый проект*"));
    // The second setModified(true) left the text as it was, so it announced no new title.
    QCOMPARE(titles.count(), 1);
    // Every call reports the mark, so that what depends on it is applied again.
    QCOMPARE(marks.count(), 2);
    QCOMPARE(marks.last().at(0).toBool(), true);

    // Only the last "*" goes: the name may hold one of its own.
    const QString file = f.write(QStringLiteral("x.prj"), projectNamed("x*y", 1));
    QCOMPARE(f.session.openFile(file), ProjectSession::Outcome::Done);
    QCOMPARE(f.session.title(), QStringLiteral("Relvex - x*y (%1)").arg(file));
    // Setting and clearing the mark must give back exactly the title before it. Removing every "*"
    // would turn "x*y" into "xy".
    f.session.setModified(true);
    f.session.setModified(false);
    QCOMPARE(f.session.title(), QStringLiteral("Relvex - x*y (%1)").arg(file));
    QVERIFY(!f.session.isModified());
}

void TestProjectSession::settingsChangeRemakesTheTitle()
{
    Fixture f;
    // Writing the name into the project tells the session nothing; settingsChanged() is what
    // remakes the title from it and sets the mark.
    f.session.project().name = "renamed";
    f.session.settingsChanged();
    QCOMPARE(f.session.title(), QStringLiteral("Relvex - renamed*"));
    QVERIFY(f.session.isModified());

    const QString file = f.write(QStringLiteral("s.prj"), projectNamed("s", 1));
    f.session.openFile(file);
    // The same with a file open: the new name replaces the old one, while the path in brackets
    // stays that of the file, which is not renamed.
    f.session.project().name = "other";
    f.session.settingsChanged();
    QCOMPARE(f.session.title(), QStringLiteral("Relvex - other (%1)*").arg(file));
}

// "Экспорт в csv" writes manual tests and pickup searches; COMTRADE tests and empty ones alone
// give it nothing to write.
void TestProjectSession::exportableWithAManualTestOrASearch()
{
    Fixture f;
    // A test without steps and without a signal of another kind: it must not count as a manual
    // test with something to export.
    f.session.project().tests.emplace_back(QByteArray("empty"));
    ComtradeSignal recording;
    recording.fileName = "rec.cfg";
    Test comtrade(QByteArray("recording"));
    comtrade.setComtrade(recording);
    f.session.project().tests.push_back(comtrade);
    QVERIFY(!f.session.exportable());
    Test search(QByteArray("search"));
    search.setSearch(PickupSearch());
    f.session.project().tests.push_back(search);
    QVERIFY(f.session.exportable());
    // The search is taken out again so that the manual test alone has to make the project
    // exportable.
    f.session.project().tests.pop_back();
    Test manual(QByteArray("manual"));
    manual.addStep();
    f.session.project().tests.push_back(manual);
    QVERIFY(f.session.exportable());
}

// The file is written with 1 test and a good copy with 3, so the expected count shows which of
// them was read. A project taken from the copy is marked as changed, since its file does not hold
// that content yet.
void TestProjectSession::restore_data()
{
    QTest::addColumn<bool>("file");
    QTest::addColumn<QString>("copy"); // "", "good" or "damaged"
    QTest::addColumn<int>("restored");
    QTest::addColumn<int>("tests");
    QTest::addColumn<bool>("modified");
    QTest::addColumn<QStringList>("boxes");

    using R = ProjectSession::Restored;
    QTest::newRow("the file") << true << "" << int(R::FromFile) << 1 << false << QStringList();
    QTest::newRow("its copy first") << true << "good" << int(R::FromAutosaveCopy) << 3 << true << QStringList();
    // A lost project file does not stop the recovery: the copy alone is enough, and no box is
    // shown.
    QTest::newRow("a copy without the file") << false << "good" << int(R::FromAutosaveCopy) << 3 << true
                                             << QStringList();
    // A damaged copy is not passed over for the file, which may be older: the box says so.
    QTest::newRow("damaged copy") << true << "damaged" << int(R::Nothing) << 0 << false
                                  << QStringList{"Файл проекта поврежден"};
    QTest::newRow("nothing there") << false << "" << int(R::Nothing) << 0 << false << QStringList();
}

void TestProjectSession::restore()
{
    QFETCH(bool, file);
    QFETCH(QString, copy);
    QFETCH(int, restored);
    QFETCH(int, tests);
    QFETCH(bool, modified);
    QFETCH(QStringList, boxes);
    Fixture f;
    const QString fileName = f.path(QStringLiteral("last.prj"));
    if (file)
        QVERIFY(!f.write(QStringLiteral("last.prj"), projectNamed("last", 1)).isEmpty());
    // The name is the one copyOf() gives for last.prj, so the session finds this file as its
    // autosave copy.
    if (copy == QLatin1String("good"))
        QVERIFY(!f.write(QStringLiteral("~last.prj"), projectNamed("last", 3)).isEmpty());
    if (copy == QLatin1String("damaged")) {
        // Closed by its destructor at the end of this block, which puts the buffered bytes on the
        // disk before restore() reads them.
        QFile damaged(copyOf(fileName));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write("not a project");
    }

    QCOMPARE(int(f.session.restore(fileName)), restored);
    QCOMPARE(int(f.session.project().tests.size()), tests);
    QCOMPARE(f.session.isModified(), modified);
    QStringList texts;
    for (const ScriptedDialogs::Shown& shown : f.dialogs.shown)
        texts << shown.text;
    QCOMPARE(texts, boxes);
    // With nothing restored the session must look like a new one. Had it kept the file name, a
    // later save would write this empty project over the file without asking for a name.
    if (restored == int(ProjectSession::Restored::Nothing)) {
        QVERIFY(f.session.fileName().isEmpty());
        QCOMPARE(f.session.title(), QStringLiteral("Relvex - Новый проект"));
        return;
    }
    // The project belongs to last.prj even when it was read from ~last.prj, and even when last.prj
    // does not exist. The next save then goes to the project's own file and not to the copy.
    QCOMPARE(f.session.fileName(), fileName);
    QCOMPARE(f.session.title(), QStringLiteral("Relvex - last (%1)%2").arg(fileName, modified ? "*" : ""));
}

// Starts from editedWithCopy(): 1 test in the file, 2 in memory. Only "Yes" brings the file to 2.
// The copy goes with both "Yes" and "No", because either answer settles what becomes of the
// changes, and stays with "Cancel", where they are still unsaved.
void TestProjectSession::replaceQuestion_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<bool>("copyKept");
    QTest::addColumn<int>("testsInFile");

    QTest::newRow("Yes saves first") << int(QMessageBox::Yes) << true << false << 2;
    QTest::newRow("No gives the changes up") << int(QMessageBox::No) << true << false << 1;
    QTest::newRow("Cancel keeps everything") << int(QMessageBox::Cancel) << false << true << 1;
}

void TestProjectSession::replaceQuestion()
{
    QFETCH(int, answer);
    QFETCH(bool, replaced);
    QFETCH(bool, copyKept);
    QFETCH(int, testsInFile);
    Fixture f;
    const QString file = f.editedWithCopy();
    QVERIFY(QFile::exists(copyOf(file)));
    QSignalSpy replacing(&f.session, &ProjectSession::aboutToReplaceProject);

    // The question is asked inside createNew(), so its answer has to be in the queue before the
    // call.
    f.dialogs.answers.enqueue(QMessageBox::StandardButton(answer));
    QCOMPARE(f.session.createNew(), replaced);
    QCOMPARE(f.dialogs.kinds(), QStringList{"question"});
    QCOMPARE(f.dialogs.shown.first().title, QStringLiteral("Внимание"));
    QCOMPARE(f.dialogs.shown.first().text, QStringLiteral("Сохранить \"p\"?"));
    QCOMPARE(QFile::exists(copyOf(file)), copyKept);
    QCOMPARE(int(f.read(file).tests.size()), testsInFile);
    // Listeners hear of a replacement only once the question has let it through; after "Cancel"
    // there is no signal at all.
    QCOMPARE(replacing.count(), replaced ? 1 : 0);
    if (replaced) {
        QCOMPARE(f.session.project().name, QByteArray("Новый проект"));
        QVERIFY(f.session.project().tests.empty());
        QVERIFY(f.session.fileName().isEmpty());
        QVERIFY(!f.session.isModified());
        QCOMPARE(f.session.title(), QStringLiteral("Relvex - Новый проект"));
    } else {
        QCOMPARE(f.session.project().tests.size(), size_t(2));
        QVERIFY(f.session.isModified());
    }
}

// The user agrees to save a project that has no file yet, then cancels the dialog asking for its
// name. That must stop the whole action, whichever of the three started it, or the changes would
// be lost after a "Yes".
void TestProjectSession::yesWithoutFileAndCancelledDialog()
{
    Fixture f;
    f.session.project().tests.emplace_back(QByteArray("unsaved"));
    f.session.setModified(true);

    f.dialogs.answers.enqueue(QMessageBox::Yes);
    // No file name is queued, which the scripted save dialog answers as a cancelled one.
    QVERIFY(!f.session.createNew());
    f.dialogs.answers.enqueue(QMessageBox::Yes);
    QCOMPARE(f.session.open(), ProjectSession::Outcome::Cancelled);
    f.dialogs.answers.enqueue(QMessageBox::Yes);
    QVERIFY(!f.session.mayClose());
    // The list grows over the three calls. It has no dialog for choosing a file to open: open()
    // stopped at the cancelled save before it got that far.
    QCOMPARE(f.dialogs.kinds(), (QStringList{"question", "save", "question", "save", "question", "save"}));
    QCOMPARE(f.session.project().tests.size(), size_t(1));
    QVERIFY(f.session.isModified());

    // Saved under a name asked for, which does not become the project's file: the project is
    // about to be replaced.
    f.dialogs.answers.enqueue(QMessageBox::Yes);
    // Given without a suffix and written as kept.prj.
    f.dialogs.fileNames.enqueue(f.path(QStringLiteral("kept")));
    QVERIFY(f.session.createNew());
    QCOMPARE(f.read(f.path(QStringLiteral("kept.prj"))).tests.size(), size_t(1));
    QVERIFY(f.session.fileName().isEmpty());
}

void TestProjectSession::openOutcomes()
{
    Fixture f;
    QSignalSpy replacing(&f.session, &ProjectSession::aboutToReplaceProject);
    // The project is unchanged, so no question comes first, and with no name queued the file
    // dialog counts as cancelled. Nothing is announced, as there is no file to replace the project
    // with.
    QCOMPARE(f.session.open(), ProjectSession::Outcome::Cancelled);
    QCOMPARE(replacing.count(), 0);

    QFile damaged(f.path(QStringLiteral("bad.prj")));
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a project");
    damaged.close();
    // Added without setting the mark, so that open() goes straight to its file dialog. This test
    // is what shows that the project outlives the failed load.
    f.session.project().tests.emplace_back(QByteArray("kept"));
    f.dialogs.fileNames.enqueue(damaged.fileName());
    QCOMPARE(f.session.open(), ProjectSession::Outcome::Failed);
    // The signal came although the load then failed: it is sent before the outcome is known. A
    // listener must not take it to mean that the project will in fact be another one.
    QCOMPARE(replacing.count(), 1);
    QCOMPARE(f.session.project().tests.size(), size_t(1));
    QCOMPARE(f.dialogs.shown.last().title, QStringLiteral("Ошибка"));

    const QString file = f.write(QStringLiteral("good.prj"), projectNamed("good", 2));
    f.dialogs.fileNames.enqueue(file);
    QCOMPARE(f.session.open(), ProjectSession::Outcome::Done);
    QCOMPARE(f.session.project().tests.size(), size_t(2));
    QCOMPARE(f.session.fileName(), file);
    QCOMPARE(f.session.title(), QStringLiteral("Relvex - good (%1)").arg(file));
    // The last dialog shown is the one that chose the file, so the successful load put up no box
    // after it.
    QCOMPARE(f.dialogs.shown.last().title, QStringLiteral("Открыть проект"));
    QVERIFY(!f.session.isModified());

    // Opening another file gives the changes up (the question came before): the autosave copy
    // goes with them.
    f.session.setModified(true);
    f.session.autosave();
    QVERIFY(QFile::exists(copyOf(file)));
    QCOMPARE(f.session.openFile(f.write(QStringLiteral("next.prj"), projectNamed("next", 1))),
             ProjectSession::Outcome::Done);
    QVERIFY(!QFile::exists(copyOf(file)));
    QVERIFY(!f.session.isModified());
}

// Follows one project through its first save, a plain save, a save as and a cancelled save as. The
// steps build on each other: each starts with the file name and the mark the one before left.
void TestProjectSession::saveAndSaveAs()
{
    Fixture f;
    f.session.project().tests.emplace_back(QByteArray("one"));
    f.session.setModified(true);
    f.dialogs.fileNames.enqueue(f.path(QStringLiteral("new")));
    f.session.save();
    const QString file = f.path(QStringLiteral("new.prj"));
    QCOMPARE(f.session.fileName(), file);
    QCOMPARE(f.read(file).tests.size(), size_t(1));
    QCOMPARE(f.session.title(), QStringLiteral("Relvex - Новый проект (%1)").arg(file));
    QVERIFY(!f.session.isModified());

    // Saving a project that has its file asks for nothing and removes the autosave copy.
    f.session.project().tests.emplace_back(QByteArray("two"));
    f.session.setModified(true);
    f.session.autosave();
    QVERIFY(QFile::exists(copyOf(file)));
    // Counted just before the save, so that the dialog of the first save above does not enter the
    // comparison.
    const int asked = f.dialogs.shown.size();
    f.session.save();
    QCOMPARE(f.dialogs.shown.size(), asked);
    QCOMPARE(f.read(file).tests.size(), size_t(2));
    QVERIFY(!QFile::exists(copyOf(file)));

    // Save as: the copy of the old file goes, the new file becomes the project's.
    f.session.setModified(true);
    f.session.autosave();
    f.dialogs.fileNames.enqueue(f.path(QStringLiteral("other.prj")));
    f.session.saveAs();
    QVERIFY(!QFile::exists(copyOf(file)));
    QCOMPARE(f.session.fileName(), f.path(QStringLiteral("other.prj")));
    QVERIFY(!f.session.isModified());

    // A cancelled save dialog changes nothing.
    f.session.setModified(true);
    // The queue of names is empty by now, so this dialog is cancelled: both the file name and the
    // mark must stay.
    f.session.saveAs();
    QCOMPARE(f.session.fileName(), f.path(QStringLiteral("other.prj")));
    QVERIFY(f.session.isModified());
}

// Four stages for each of the two writers make eight rows. A failure at open has a title and a
// text of its own; the three later stages share a text that also says the earlier content was
// kept.
void TestProjectSession::failedWriteKeepsTheFileAndSaysWhy_data()
{
    QTest::addColumn<bool>("autosave");
    QTest::addColumn<int>("stage");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text"); // %1: the file
    // The %1 stays open here, as the path is known only once the fixture has its folder; the test
    // fills it in.
    const QString cannotOpen = QStringLiteral("Невозможно открыть файл\n\n%1: No space left on device");
    const QString notWhole = QStringLiteral("Невозможно записать файл %1 целиком: No space left on device. Прежнее "
                                            "содержимое файла оставлено как было.");
    for (const bool autosave : {false, true}) {
        const char* writer = autosave ? "autosave" : "save";
        QTest::addRow("%s, at open", writer)
            << autosave << int(RegularFile::Stage::Open) << "Ошибка открытия файла" << cannotOpen;
        QTest::addRow("%s, at a write", writer)
            << autosave << int(RegularFile::Stage::Write) << "Ошибка записи файла" << notWhole;
        QTest::addRow("%s, at the flush", writer)
            << autosave << int(RegularFile::Stage::Flush) << "Ошибка записи файла" << notWhole;
        QTest::addRow("%s, at the commit", writer)
            << autosave << int(RegularFile::Stage::Commit) << "Ошибка записи файла" << notWhole;
    }
}

// The disk fails the save or the autosave: the file keeps every byte, the box names it and the
// system's reason, and the changes stay marked as unsaved.
void TestProjectSession::failedWriteKeepsTheFileAndSaysWhy()
{
    QFETCH(bool, autosave);
    QFETCH(int, stage);
    QFETCH(QString, title);
    QFETCH(QString, text);
    Fixture f;
    const QString file = f.editedWithCopy();
    // save() writes the project's file and autosave() its copy, so the box must name, and the
    // comparison must read, a different file in each case.
    const QString written = autosave ? copyOf(file) : file;
    const QByteArray before = FileBytes::read(written);
    // A third test, held by neither the file nor the copy. Without it a write that went through by
    // mistake could leave the same content and pass unnoticed.
    f.session.project().tests.emplace_back(QByteArray("more"));

    // The switch is static and reaches every session, so it is set only after the fixture has
    // written its files. It is cleared before the first check, because a failing QCOMPARE leaves
    // the function at once and the writes of later tests would then fail too.
    RegularFile::failWritesAt(RegularFile::Stage(stage));
    if (autosave)
        f.session.autosave();
    else
        f.session.save();
    RegularFile::failWritesAt(std::nullopt);
    // One box and no other dialog, for the autosave as well: a copy that could not be written is
    // reported just like a failed save.
    QCOMPARE(f.dialogs.kinds(), QStringList{"critical"});
    QCOMPARE(f.dialogs.shown.last().title, title);
    QCOMPARE(f.dialogs.shown.last().text, text.arg(written));
    QCOMPARE(FileBytes::read(written), before);
    QVERIFY(f.session.isModified());
    QVERIFY(f.session.title().endsWith(QLatin1Char('*')));
}

// Both ways to a save, the command and the "Yes" before closing, must meet the same choice. "done"
// is false only where that choice is cancelled: the project then stays changed, or the window
// stays open.
void TestProjectSession::fileChangedByAnotherProgramIsNotOverwrittenUnasked_data()
{
    QTest::addColumn<QString>("how");   // "save" or "close" (the question before closing, answered Yes)
    QTest::addColumn<int>("answer");    // 0 overwrite, 1 save as, 2 cancel
    QTest::addColumn<bool>("overwritten");
    QTest::addColumn<bool>("done");     // saved somewhere (save), allowed to close (close)

    QTest::newRow("save: overwrite") << "save" << 0 << true << true;
    QTest::newRow("save: save as") << "save" << 1 << false << true;
    QTest::newRow("save: cancel") << "save" << 2 << false << false;
    QTest::newRow("close: overwrite") << "close" << 0 << true << true;
    QTest::newRow("close: save as") << "close" << 1 << false << true;
    QTest::newRow("close: cancel") << "close" << 2 << false << false;
}

void TestProjectSession::fileChangedByAnotherProgramIsNotOverwrittenUnasked()
{
    QFETCH(QString, how);
    QFETCH(int, answer);
    QFETCH(bool, overwritten);
    QFETCH(bool, done);
    Fixture f;
    const QString file = f.editedWithCopy();
    // Another program saves its own version while the session holds the file.
    QVERIFY(!f.write(QStringLiteral("a.prj"), projectNamed("theirs", 3)).isEmpty());
    // Three tests against the session's two. The bytes are kept so that the check below can tell
    // an untouched file from one written anew.
    const QByteArray theirs = FileBytes::read(file);
    const QString other = f.path(QStringLiteral("b.prj"));
    f.dialogs.choices.enqueue(answer);
    // Queued in every row, but only "save as" takes it; in the others the name stays unused and
    // b.prj must not appear.
    f.dialogs.fileNames.enqueue(other);

    bool result = false;
    if (how == QLatin1String("save")) {
        f.session.save();
        // The outcome of save() is read from the mark: it is cleared if the project was written
        // somewhere and stays if the choice was cancelled.
        result = !f.session.isModified();
    } else {
        f.dialogs.answers.enqueue(QMessageBox::Yes);
        result = f.session.mayClose();
    }
    QCOMPARE(result, done);
    // The choice is the last entry of this list, so asked.size() - 1 is its place among the
    // dialogs shown: 0 for "save", 1 for "close", where the question comes first.
    const QStringList asked = how == QLatin1String("save") ? QStringList{"choice"} : QStringList{"question", "choice"};
    QCOMPARE(f.dialogs.kinds(), asked + (answer == 1 ? QStringList{"save"} : QStringList()));
    QCOMPARE(f.dialogs.shown.at(asked.size() - 1).title, QStringLiteral("Внимание"));
    QCOMPARE(f.dialogs.shown.at(asked.size() - 1).text,
             QStringLiteral("Файл проекта %1 изменён другой программой после того, как был открыт или сохранён здесь. "
                            "Перезаписать его этим проектом?")
                 .arg(file));
    QCOMPARE(f.dialogs.choiceAnswers.first(), (QStringList{"Перезаписать", "Сохранить как...", "Отмена"}));
    if (overwritten)
        QCOMPARE(f.read(file).tests.size(), size_t(2));
    else
        QCOMPARE(FileBytes::read(file), theirs);
    // With "save as" b.prj holds the session's 2 tests; otherwise it does not exist and reads as a
    // project with none.
    QCOMPARE(f.read(other).tests.size(), answer == 1 ? size_t(2) : size_t(0));
    // Saving as makes the new file the project's where the project stays open.
    QCOMPARE(f.session.fileName(), how == QLatin1String("save") && answer == 1 ? other : file);

    // Once written here, the file is the session's again: the next save asks nothing.
    if (how == QLatin1String("save") && done) {
        // After an overwrite this writes a.prj again, after a save as b.prj. The count of choices
        // stays at 1, so the session must have taken note of the file as it left it, not as it was
        // when first opened.
        f.session.setModified(true);
        f.session.save();
        QVERIFY(!f.session.isModified());
        QCOMPARE(f.dialogs.kinds().count(QStringLiteral("choice")), 1);
    }
}

// A tool that only set the file's time (a backup, a synchronisation) changed nothing that saving
// over it would lose.
void TestProjectSession::fileOnlyTouchedSinceIsSavedWithoutAsking()
{
    Fixture f;
    const QString file = f.editedWithCopy();
    QFile touched(file);
    // ReadWrite keeps the content, whereas WriteOnly alone would empty the file. The file has to
    // be open for setFileTime() to work.
    QVERIFY(touched.open(QIODevice::ReadWrite));
    // An hour ahead, so the time differs clearly from the one the session knew. A check by time
    // alone would put up the choice here; the same bytes must be enough to save without it.
    QVERIFY(touched.setFileTime(QDateTime::currentDateTime().addSecs(3600), QFileDevice::FileModificationTime));
    touched.close();
    f.session.save();
    QVERIFY(!f.session.isModified());
    QCOMPARE(f.dialogs.kinds(), QStringList());
    QCOMPARE(f.read(file).tests.size(), size_t(2));
}

void TestProjectSession::autosaveWritesOnlyAChangedFile()
{
    Fixture f;
    // Changed, but without a file: no copy may appear, neither in the project folder nor in the
    // temporary one.
    f.session.setModified(true);
    f.session.autosave();
    QCOMPARE(QDir(f.path(QString())).entryList({QStringLiteral("~*")}, QDir::Files), QStringList());
    QCOMPARE(QDir(f.path(QStringLiteral("tmp"))).entryList({QStringLiteral("~*")}, QDir::Files), QStringList());

    const QString file = f.write(QStringLiteral("a.prj"), projectNamed("a", 1));
    QCOMPARE(f.session.openFile(file), ProjectSession::Outcome::Done);
    // Now there is a file but no change, and again no copy is written. Both conditions have to
    // hold together.
    f.session.autosave();
    QVERIFY(!QFile::exists(copyOf(file)));

    f.session.project().tests.emplace_back(QByteArray("added"));
    f.session.setModified(true);
    f.session.autosave();
    // The change went to the copy alone. The file keeps its 1 test and the mark stays, since an
    // autosave does not stand in for a save.
    QCOMPARE(f.read(copyOf(file)).tests.size(), size_t(2));
    QCOMPARE(f.read(file).tests.size(), size_t(1));
    QVERIFY(f.session.isModified());
    QVERIFY(f.session.title().endsWith(QLatin1Char('*')));
}

// An answer of -1 means that none is queued because no question is expected.
void TestProjectSession::closing_data()
{
    QTest::addColumn<bool>("modified");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("copyKept");

    QTest::newRow("unchanged: no question") << false << -1 << true << false;
    QTest::newRow("No gives the changes up") << true << int(QMessageBox::No) << true << false;
    QTest::newRow("Cancel keeps the window and the copy") << true << int(QMessageBox::Cancel) << false << true;
    QTest::newRow("Yes saves") << true << int(QMessageBox::Yes) << true << false;
}

void TestProjectSession::closing()
{
    QFETCH(bool, modified);
    QFETCH(int, answer);
    QFETCH(bool, closes);
    QFETCH(bool, copyKept);
    Fixture f;
    const QString file = f.editedWithCopy();
    // The unchanged state is reached by saving, which also removes the copy made by
    // editedWithCopy(); hence this row expects no copy.
    if (!modified) {
        f.session.save();
        QVERIFY(!f.session.isModified());
    }
    if (answer >= 0)
        f.dialogs.answers.enqueue(QMessageBox::StandardButton(answer));
    // Taken after that save and before mayClose(), so that only dialogs put up by the closing
    // itself are counted.
    const int shownBefore = f.dialogs.shown.size();

    QCOMPARE(f.session.mayClose(), closes);
    QCOMPARE(f.dialogs.shown.size() - shownBefore, modified ? 1 : 0);
    if (modified)
        QCOMPARE(f.dialogs.shown.last().text, QStringLiteral("Сохранить \"p\" перед выходом?"));
    QCOMPARE(QFile::exists(copyOf(file)), copyKept);
}

// The suffix is added unless the name already ends in ".prj" in lower case, so "b.PRJ" becomes
// "b.PRJ.prj". A cancelled dialog must stay an empty name: with the suffix added, callers would
// take ".prj" for a chosen file.
void TestProjectSession::saveDialogSuffix_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no suffix") << "test" << "test.prj";
    QTest::newRow("suffix") << "a.prj" << "a.prj";
    QTest::newRow("upper case") << "b.PRJ" << "b.PRJ.prj";
    QTest::newRow("cancelled") << "" << "";
}

void TestProjectSession::saveDialogSuffix()
{
    QFETCH(QString, chosen);
    QFETCH(QString, expected);
    Fixture f;
    f.dialogs.fileNames.enqueue(chosen);
    QCOMPARE(f.session.askSaveFileName(), expected);
    const Dialogs::SaveRequest& request = f.dialogs.saveRequests.first();
    QCOMPARE(request.caption, QStringLiteral("Сохранить проект"));
    // The session has no file here, and the dialog starts in the current directory.
    QCOMPARE(request.directory, QStringLiteral("."));
    QCOMPARE(request.filter, QStringLiteral("Файлы проектов (*.prj)"));
}

QTEST_MAIN(TestProjectSession)
#include "tst_projectsession.moc"
