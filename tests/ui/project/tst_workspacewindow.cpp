// The window's workspace: preferences written at the first start, the autosave copy, the
// save-changes prompts of new, open and close, the save dialog and the recovery at start-up,
// from beside the file or from the private folder.

#include "tests/ui/windowfixture.h"

#include "storage/autosavecopy.h"
#include "storage/regularfile.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTableWidget>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace WindowSamples;

namespace {

// A failed open gives an empty array, so two reads that both fail compare equal. Tests that
// compare a file before and after rely on it being readable the first time.
QByteArray fileText(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Names of the files starting with ~ in the fixture's folder and in its tmp folder, the places
// where a stray copy could turn up. A folder that does not exist adds nothing.
QStringList autosaveCopies(const WindowFixture& fixture)
{
    QStringList copies;
    for (const QString& folder : {fixture.path(QString()), fixture.path(QStringLiteral("tmp"))})
        copies += QDir(folder).entryList({QStringLiteral("~*")}, QDir::Files);
    return copies;
}

// Reads the project back from disk, so it tells what was really written, not what the window
// holds. -1 stands for a file that cannot be read and cannot be confused with a project of 0
// tests.
int testCount(const WindowFixture& fixture, const QString& fileName)
{
    Project p;
    return fixture.readProject(fileName, p) ? static_cast<int>(p.tests.size()) : -1;
}

// A window on a.prj (one test) with a quick autosave; a test is added, and the autosave copy
// ~a.prj is there when this returns true.
bool editedWithCopy(WindowFixture& fixture, const QByteArray& projectName = "p")
{
    // The interval has to be in the settings before open(), because the window takes its
    // preferences from there when it starts.
    fixture.writeSetting(QStringLiteral("AutosaveIntervalMs"), 20);
    if (fixture.rememberProject(project(projectName, {manualTest("A", 1)})).isEmpty())
        return false;
    fixture.open();
    fixture.action("actionTestAdd")->trigger();
    // qWaitFor runs the event loop, which the autosave timer needs to fire, and gives up with
    // false after its default timeout. It waits for the name only; the content may need a further
    // wait.
    return QTest::qWaitFor([&fixture] { return QFile::exists(fixture.path(QStringLiteral("~a.prj"))); });
}

} // namespace

// Each test builds its own WindowFixture with its own folder, settings and dialogs. Answers and
// file names are queued before an action is triggered, since trigger() runs the handler before it
// returns; the fixture records the dialogs in the order they came up, and the tests compare that
// record.
class TestWorkspaceWindow : public QObject {
    Q_OBJECT

private slots:
    void firstStartPreferences();
    void autosaveBesideTheFile();
    void unsavedProjectIsNeverAutosaved();
    void saveChangesPrompt_data();
    void saveChangesPrompt();
    void yesWithoutFileAndCancelledDialog_data();
    void yesWithoutFileAndCancelledDialog();
    void saveDialogSuffix_data();
    void saveDialogSuffix();
    void saveNewProject();
    void saveAsReplacesTheCopy();
    void saveOverAFileAnotherProgramChanged();
    void saveOnAFailingDiskKeepsTheFile();
    void exportsNeverOverwriteTheProjectFile_data();
    void exportsNeverOverwriteTheProjectFile();
    void recoveryFromTheCopy();
    void damagedCopyAtStartUp();
    void recoveryFromThePrivateFolder();
    void pipeInPlaceOfTheCopy();
    void openFailures_data();
    void openFailures();
};

void TestWorkspaceWindow::firstStartPreferences()
{
    WindowFixture fixture;
    MainWindow& window = fixture.open();
    // Read while the window is still open: the defaults must be on disk after the start, not only
    // after a regular close.
    const QByteArray first = fileText(fixture.settingsFile());
    QVERIFY(first.contains("MaxVisibleBlockStates=10\n"));
    QVERIFY(first.contains("AutosaveIntervalMs=60000\n"));
    QVERIFY(first.contains("BlockStateIgnoreTime=0.03"));
    QVERIFY(!first.contains("ProjectFileNameLast"));

    // A project that never had a file leaves no name behind.
    QVERIFY(window.close());
    const QByteArray closed = fileText(fixture.settingsFile());
    QVERIFY(!closed.contains("ProjectFileNameLast"));
    QVERIFY(closed.contains("[ColumnWidhts]"));
    // The line break in front ties the key to the start of a line, so a key such as 124 or a value
    // ending in 24 does not match.
    QVERIFY(closed.contains("\n24="));
}

void TestWorkspaceWindow::autosaveBesideTheFile()
{
    WindowFixture fixture;
    QVERIFY(editedWithCopy(fixture));
    MainWindow& window = fixture.window();
    const QString file = fixture.path(QStringLiteral("a.prj"));
    const QString copy = fixture.path(QStringLiteral("~a.prj"));
    // The copy may exist before it can be read in full; until then testCount gives -1, so the
    // comparison is repeated while the event loop runs. The copy ends up with 2 tests, the project
    // file keeps its 1.
    QTRY_COMPARE(testCount(fixture, copy), 2);
    QCOMPARE(testCount(fixture, file), 1);
    // An autosave changes neither the mark nor the title.
    QVERIFY(window.isModified());
    QVERIFY(window.windowTitle().endsWith(QLatin1Char('*')));
    QVERIFY(fixture.dialogs.shown.isEmpty());
}

void TestWorkspaceWindow::unsavedProjectIsNeverAutosaved()
{
    WindowFixture fixture;
    fixture.writeSetting(QStringLiteral("AutosaveIntervalMs"), 10);
    MainWindow& window = fixture.open();
    fixture.action("actionStepManualAdd")->trigger();
    // Without a pending change the missing copy would prove nothing.
    QVERIFY(window.isModified());
    // With an interval of 10 ms, 200 ms leave time for about twenty autosaves.
    QTest::qWait(200);
    QVERIFY(autosaveCopies(fixture).isEmpty());
}

void TestWorkspaceWindow::saveChangesPrompt_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("answer");

    // Three operations with three answers each give nine rows. The button travels as an int and is
    // cast back in the test.
    for (const char* operation : {"new", "open", "close"}) {
        QTest::addRow("%s, Yes", operation) << operation << int(QMessageBox::Yes);
        QTest::addRow("%s, No", operation) << operation << int(QMessageBox::No);
        QTest::addRow("%s, Cancel", operation) << operation << int(QMessageBox::Cancel);
    }
}

void TestWorkspaceWindow::saveChangesPrompt()
{
    QFETCH(QString, operation);
    QFETCH(int, answer);

    WindowFixture fixture;
    const QString other = fixture.path(QStringLiteral("b.prj"));
    // The test counts tell the projects apart: 1 in a.prj on disk, 2 in the edited window, 3 in
    // b.prj.
    QVERIFY(fixture.writeProject(other, project("b", {comtradeTest("C"), Test("D"), Test("E")})));
    QVERIFY(editedWithCopy(fixture, "Подстанция"));
    MainWindow& window = fixture.window();
    const QString file = fixture.path(QStringLiteral("a.prj"));
    const QString copy = fixture.path(QStringLiteral("~a.prj"));

    // Both queues are filled for every row, but only "open" with Yes or No gets as far as taking
    // the file name; the other rows leave it unused.
    fixture.dialogs.answers.enqueue(static_cast<QMessageBox::StandardButton>(answer));
    fixture.dialogs.fileNames.enqueue(other);
    bool closed = false;
    if (operation == QLatin1String("new"))
        fixture.action("actionProjectCreate")->trigger();
    else if (operation == QLatin1String("open"))
        fixture.action("actionProjectOpen")->trigger();
    else
        closed = window.close();

    // The prompt comes before anything else, so it is the first dialog also for "open", where the
    // file dialog follows it.
    QCOMPARE(fixture.dialogs.shown.first().kind, QStringLiteral("question"));
    QCOMPARE(fixture.dialogs.shown.first().title, QStringLiteral("Внимание"));
    QCOMPARE(fixture.dialogs.shown.first().text, operation == QLatin1String("close")
                                                     ? QStringLiteral("Сохранить \"Подстанция\" перед выходом?")
                                                     : QStringLiteral("Сохранить \"Подстанция\"?"));
    // Cancel stops the whole operation: no file dialog comes up for "open", the window stays open
    // for "close", and the project keeps both its 2 tests and its autosave copy.
    if (answer == QMessageBox::Cancel) {
        QCOMPARE(fixture.dialogs.shown.size(), 1);
        QVERIFY(!closed);
        QVERIFY(window.isVisible());
        QVERIFY(QFile::exists(copy));
        QCOMPARE(window.currentProject().tests.size(), size_t(2));
        QVERIFY(window.isModified());
        return;
    }
    // The copy goes after Yes and after No alike; one left behind after No would bring the
    // rejected changes back at the next start.
    QTRY_VERIFY(!QFile::exists(copy));
    // Yes has written the added test to a.prj, which gives 2; No leaves the file with its 1.
    QCOMPARE(testCount(fixture, file), answer == QMessageBox::Yes ? 2 : 1);
    if (operation == QLatin1String("new")) {
        QVERIFY(window.currentProject().tests.empty());
        // A project without a file shows neither a path in brackets nor the star for changes.
        QCOMPARE(window.windowTitle(), QStringLiteral("Relvex - Новый проект"));
        QVERIFY(window.currentProjectFileName().isEmpty());
        QVERIFY(!fixture.nameField()->isEnabled());
    } else if (operation == QLatin1String("open")) {
        QCOMPARE(fixture.dialogs.shown.last().kind, QStringLiteral("open"));
        QCOMPARE(fixture.dialogs.shown.last().title, QStringLiteral("Открыть проект"));
        QCOMPARE(window.currentProject().tests.size(), size_t(3));
        QCOMPARE(window.currentProjectFileName(), other);
        QCOMPARE(window.windowTitle(), QStringLiteral("Relvex - b (%1)").arg(other));
        // The name is stored as soon as the project is open, not only when the window closes.
        QCOMPARE(fixture.setting(QStringLiteral("ProjectFileNameLast")).toString(), other);
        QCOMPARE(fixture.testsList()->rowCount(), 3);
    } else {
        QVERIFY(closed);
        QCOMPARE(fixture.setting(QStringLiteral("ProjectFileNameLast")).toString(), file);
        // Closing without saving gives the changes up; they stay unsaved.
        QCOMPARE(window.isModified(), answer == QMessageBox::No);
        return;
    }
    // Only "new" and "open" get here: both end with a project that has no changes, whichever of
    // the two answers was given.
    QVERIFY(!window.isModified());
}

void TestWorkspaceWindow::yesWithoutFileAndCancelledDialog_data()
{
    QTest::addColumn<QString>("operation");
    QTest::newRow("new") << "new";
    QTest::newRow("open") << "open";
    QTest::newRow("close") << "close";
}

void TestWorkspaceWindow::yesWithoutFileAndCancelledDialog()
{
    QFETCH(QString, operation);

    WindowFixture fixture;
    MainWindow& window = fixture.open();
    fixture.action("actionTestAdd")->trigger();
    // Only the answer to the prompt is queued. With no file name waiting, the save dialog that Yes
    // leads to ends as cancelled.
    fixture.dialogs.answers.enqueue(QMessageBox::Yes);
    bool closed = false;
    if (operation == QLatin1String("new"))
        fixture.action("actionProjectCreate")->trigger();
    else if (operation == QLatin1String("open"))
        fixture.action("actionProjectOpen")->trigger();
    else
        closed = window.close();

    // A cancelled save cancels the operation too: for "open" the list would otherwise go on with
    // "open", and the changes would be lost.
    QCOMPARE(fixture.dialogs.kinds(), QStringList({"question", "save"}));
    QVERIFY(!closed);
    QCOMPARE(window.currentProject().tests.size(), size_t(1));
    QVERIFY(window.isModified());
}

void TestWorkspaceWindow::saveDialogSuffix_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("expected");

    // Names in the fixture's folder.
    QTest::newRow("no suffix") << "test" << "test.prj";
    // The suffix test is case-sensitive: .PRJ does not count as .prj, so the suffix is added after
    // it.
    QTest::newRow("upper-case suffix") << "test.PRJ" << "test.PRJ.prj";
    QTest::newRow("suffix") << "a.prj" << "a.prj";
    QTest::newRow("cancelled") << "" << "";
}

void TestWorkspaceWindow::saveDialogSuffix()
{
    QFETCH(QString, chosen);
    QFETCH(QString, expected);

    WindowFixture fixture;
    MainWindow& window = fixture.open();
    // An empty name means a cancelled dialog and must stay empty; passed through path(), it would
    // become the fixture's folder.
    fixture.dialogs.fileNames.enqueue(chosen.isEmpty() ? chosen : fixture.path(chosen));
    fixture.action("actionProjectSaveAs")->trigger();
    // The project went to the name with its suffix; a cancelled dialog leaves it without a file.
    QCOMPARE(window.currentProjectFileName(), expected.isEmpty() ? expected : fixture.path(expected));
    if (!expected.isEmpty())
        QVERIFY(QFileInfo(fixture.path(expected)).isFile());
    QCOMPARE(fixture.dialogs.saveRequests.size(), 1);
    const Dialogs::SaveRequest& request = fixture.dialogs.saveRequests.first();
    QCOMPARE(request.caption, QStringLiteral("Сохранить проект"));
    QCOMPARE(request.directory, QStringLiteral("."));
    QCOMPARE(request.filter, QStringLiteral("Файлы проектов (*.prj)"));
    // The dialog is given no default suffix, so the .prj in the expected names is added by the
    // window itself, and only when it is missing.
    QVERIFY(request.defaultSuffix.isEmpty());
}

void TestWorkspaceWindow::saveNewProject()
{
    WindowFixture fixture;
    MainWindow& window = fixture.open();
    // A step added to a project without tests brings a test with it, which is why the saved file
    // is expected to hold 1.
    fixture.action("actionStepManualAdd")->trigger();
    fixture.dialogs.fileNames.enqueue(fixture.path(QStringLiteral("испытание")));
    fixture.action("actionProjectSave")->trigger();

    const QString saved = fixture.path(QStringLiteral("испытание.prj"));
    QCOMPARE(testCount(fixture, saved), 1);
    QCOMPARE(window.currentProjectFileName(), saved);
    QCOMPARE(window.windowTitle(), QStringLiteral("Relvex - Новый проект (%1)").arg(saved));
    QVERIFY(!window.isModified());
    // Save is disabled once there is nothing to write. The next edit has to enable it again, or
    // the second trigger below would do nothing.
    QVERIFY(!fixture.action("actionProjectSave")->isEnabled());

    // Saving again writes the same file without asking.
    fixture.action("actionTestAdd")->trigger();
    fixture.action("actionProjectSave")->trigger();
    // Still the single dialog of the first save: the project now has a file, and Save goes
    // straight to it.
    QCOMPARE(fixture.dialogs.kinds(), QStringList({"save"}));
    QCOMPARE(testCount(fixture, saved), 2);

    QVERIFY(window.close());
    QCOMPARE(fixture.setting(QStringLiteral("ProjectFileNameLast")).toString(), saved);
}

// Another program saved the project file while the window held it: Save asks, Cancel leaves
// that program's file and the window's changes, Overwrite writes the window's project.
void TestWorkspaceWindow::saveOverAFileAnotherProgramChanged()
{
    WindowFixture fixture;
    const QString file = fixture.rememberProject(project("p", {manualTest("A", 1)}));
    MainWindow& window = fixture.open();
    fixture.action("actionTestAdd")->trigger();
    // Written after the window has loaded the file, so the disk no longer matches what the window
    // read. The 3 tests here against the window's 2 show later whose project is in the file.
    QVERIFY(fixture.writeProject(file, project("theirs", {manualTest("X", 1), manualTest("Y", 1), manualTest("Z", 1)})));
    const QByteArray theirs = fileText(file);

    // A choice is an index into the answers compared below: 0 overwrites, 1 saves under another
    // name, 2 cancels.
    fixture.dialogs.choices.enqueue(2);
    fixture.action("actionProjectSave")->trigger();
    QCOMPARE(fixture.dialogs.kinds(), QStringList{"choice"});
    QCOMPARE(fixture.dialogs.choiceAnswers.last(), (QStringList{"Перезаписать", "Сохранить как...", "Отмена"}));
    QCOMPARE(fileText(file), theirs);
    QVERIFY(window.isModified());

    fixture.dialogs.choices.enqueue(0);
    fixture.action("actionProjectSave")->trigger();
    // The question comes up a second time: cancelling does not count as having accepted the other
    // program's version.
    QCOMPARE(fixture.dialogs.kinds(), (QStringList{"choice", "choice"}));
    QCOMPARE(testCount(fixture, file), 2);
    QVERIFY(!window.isModified());
}

void TestWorkspaceWindow::saveOnAFailingDiskKeepsTheFile()
{
    WindowFixture fixture;
    const QString file = fixture.rememberProject(project("p", {manualTest("A", 1)}));
    MainWindow& window = fixture.open();
    fixture.action("actionTestAdd")->trigger();
    const QByteArray before = fileText(file);
    // The failure is switched on after the window has loaded the project, so it hits only the
    // save.
    RegularFile::failWritesAt(RegularFile::Stage::Flush);
    fixture.action("actionProjectSave")->trigger();
    // Switched off before the first check: a failed QCOMPARE leaves the function at once, and the
    // writes of later tests would then fail as well.
    RegularFile::failWritesAt(std::nullopt);
    QCOMPARE(fixture.dialogs.kinds(), QStringList{"critical"});
    // The message must name the file and pass on the system's reason, which is compared in
    // English.
    QVERIFY(fixture.dialogs.shown.last().text.contains(file));
    QVERIFY(fixture.dialogs.shown.last().text.contains(QStringLiteral("No space left on device")));
    // Byte for byte the old content: a write that fails halfway must not leave a shortened project
    // file, and the window keeps its changes for another try.
    QCOMPARE(fileText(file), before);
    QVERIFY(window.isModified());
}

void TestWorkspaceWindow::exportsNeverOverwriteTheProjectFile_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("name"); // the file the user picks: the project's, or a link to it
    QTest::newRow("CSV onto the project") << "actionExportToCSV" << "a.prj";
    QTest::newRow("CSV onto a link to it") << "actionExportToCSV" << "link.csv";
    QTest::newRow("report onto a link to it") << "actionProtocolReport" << "link.html";
}

void TestWorkspaceWindow::exportsNeverOverwriteTheProjectFile()
{
    QFETCH(QString, action);
    QFETCH(QString, name);
    WindowFixture fixture;
    const QString file = fixture.rememberProject(project("p", {manualTest("A", 1)}));
    fixture.open();
    const QString chosen = fixture.path(name);
    // The first row picks the project file itself and needs no link. In the others the path
    // differs and only the target is the same, so a comparison of names would not notice that the
    // export hits the project.
    if (chosen != file)
        QVERIFY(QFile::link(file, chosen));
    const QByteArray before = fileText(file);
    fixture.dialogs.fileNames.enqueue(chosen);
    fixture.action(action.toLatin1().constData())->trigger();
    // The refusal comes after the file dialog, because the name is known only then.
    QCOMPARE(fixture.dialogs.kinds(), (QStringList{"save", "critical"}));
    // The message shows the name the user picked, which for a link is the link and not its target.
    QCOMPARE(fixture.dialogs.shown.last().text,
             QStringLiteral("Файл %1 — это файл открытого проекта. Он оставлен как есть; выберите другое имя.")
                 .arg(chosen));
    QCOMPARE(fileText(file), before);
}

void TestWorkspaceWindow::saveAsReplacesTheCopy()
{
    WindowFixture fixture;
    QVERIFY(editedWithCopy(fixture));
    MainWindow& window = fixture.window();
    const QString file = fixture.path(QStringLiteral("a.prj"));
    const QString copy = fixture.path(QStringLiteral("~a.prj"));

    const QString other = fixture.path(QStringLiteral("c.prj"));
    fixture.dialogs.fileNames.enqueue(other);
    fixture.action("actionProjectSaveAs")->trigger();
    // The copy belongs to the old name. Left behind, it would be recovered the next time a.prj is
    // opened at start-up, although its changes are already in c.prj.
    QTRY_VERIFY(!QFile::exists(copy));
    QCOMPARE(testCount(fixture, other), 2);
    // Save As leaves the old file as it was last saved, without the added test.
    QCOMPARE(testCount(fixture, file), 1);
    QCOMPARE(window.currentProjectFileName(), other);
    QCOMPARE(window.windowTitle(), QStringLiteral("Relvex - p (%1)").arg(other));
    QVERIFY(!window.isModified());
}

void TestWorkspaceWindow::recoveryFromTheCopy()
{
    WindowFixture fixture;
    const QString file = fixture.rememberProject(project("p", {manualTest("A", 1)}));
    const QString copy = fixture.path(QStringLiteral("~a.prj"));
    // The copy differs from the file in name and in number of tests, so the checks can tell which
    // was loaded. With the 1 at the end the window comes up on the second test, B, as the name
    // field and the step table show.
    const Project recovered = project("восстановлен", {manualTest("A", 1), comtradeTest("B", "b.cfg")}, 1);
    QVERIFY(fixture.writeProject(copy, recovered));

    MainWindow& window = fixture.open();
    QVERIFY(window.currentProject() == recovered);
    // The content comes from the copy, but the project keeps the name a.prj, so the next save goes
    // there and not to ~a.prj. It counts as modified because the file does not hold this content
    // yet.
    QCOMPARE(window.currentProjectFileName(), file);
    QCOMPARE(window.windowTitle(), QStringLiteral("Relvex - восстановлен (%1)*").arg(file));
    QVERIFY(window.isModified());
    QCOMPARE(fixture.testsList()->rowCount(), 2);
    QCOMPARE(fixture.nameField()->text(), QStringLiteral("B"));
    QCOMPARE(fixture.stepTable()->item(0, 1)->text(), QStringLiteral("b.cfg"));

    fixture.action("actionProjectSave")->trigger();
    // Checked without waiting: the copy must be gone by the time the save returns.
    QVERIFY(!QFile::exists(copy));
    Project saved;
    QVERIFY(fixture.readProject(file, saved));
    QVERIFY(saved == recovered);
    QCOMPARE(window.windowTitle(), QStringLiteral("Relvex - восстановлен (%1)").arg(file));
    QVERIFY(!window.isModified());
}

void TestWorkspaceWindow::damagedCopyAtStartUp()
{
    WindowFixture fixture;
    QVERIFY(!fixture.rememberProject(project("p", {manualTest("A", 1)})).isEmpty());
    QFile copy(fixture.path(QStringLiteral("~a.prj")));
    QVERIFY(copy.open(QIODevice::WriteOnly));
    copy.write("not a project");
    // Closing writes out the buffered bytes; the window would otherwise find an empty file.
    copy.close();

    MainWindow& window = fixture.open();
    QCOMPARE(fixture.dialogs.kinds(), QStringList({"critical"}));
    QCOMPARE(fixture.dialogs.shown.first().title, QStringLiteral("Ошибка"));
    QCOMPARE(fixture.dialogs.shown.first().text, QStringLiteral("Файл проекта поврежден"));
    // The project file itself is not tried instead.
    QVERIFY(window.currentProject().tests.empty());
    QCOMPARE(window.windowTitle(), QStringLiteral("Relvex - Новый проект"));
    // With no file name a later Save asks for one first, so a.prj, which is still intact, is not
    // overwritten by the empty project.
    QVERIFY(window.currentProjectFileName().isEmpty());
}

void TestWorkspaceWindow::recoveryFromThePrivateFolder()
{
    // A copy that went to the private folder because the project's folder could not take it;
    // the folder may have become writable since.
    WindowFixture fixture;
    const QString file = fixture.rememberProject(project("p", {manualTest("A", 1)}));
    const AutosaveCopy copy(file);
    // The private folder lies under the fixture's own tmp and carries the effective user id, so
    // the test stays out of the system's temporary folder and users do not share one.
    QCOMPARE(copy.privateFolder(), fixture.path(QStringLiteral("tmp/relvex-%1").arg(::geteuid())));
    QVERIFY(QDir().mkdir(copy.privateFolder()));
    // mkdir leaves the access of others to the umask; this narrows it to the owner alone, mode
    // 0700.
    QVERIFY(QFile::setPermissions(copy.privateFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const Project recovered = project("восстановлен", {manualTest("A", 1), manualTest("B", 2)});
    // There is no ~a.prj beside the file in this test, so the recovered project can only come from
    // here.
    QVERIFY(fixture.writeProject(copy.inPrivateFolder(), recovered));

    MainWindow& window = fixture.open();
    QVERIFY(window.currentProject() == recovered);
    QCOMPARE(window.windowTitle(), QStringLiteral("Relvex - восстановлен (%1)*").arg(file));
    QVERIFY(window.isModified());
    // Recovery asks nothing and reports nothing; the star in the title is the sign of it.
    QVERIFY(fixture.dialogs.shown.isEmpty());

    fixture.action("actionProjectSave")->trigger();
    // A save has to clear the private folder as well as the place beside the file, or the old copy
    // would be recovered again at the next start.
    QVERIFY(!QFile::exists(copy.inPrivateFolder()));
    Project saved;
    QVERIFY(fixture.readProject(file, saved));
    QVERIFY(saved == recovered);
}

void TestWorkspaceWindow::pipeInPlaceOfTheCopy()
{
    // Someone else's pipe where the copy goes: not recovered at the start, not written (nor
    // waited on) by the autosave, and the user is told.
    WindowFixture fixture;
    const QString file = fixture.rememberProject(project("p", {manualTest("A", 1)}));
    const QString copy = fixture.path(QStringLiteral("~a.prj"));
    // A plain open of a pipe blocks until the other end is opened too, and nobody opens it here.
    // Code that opened the copy without looking at its type would hang the test instead of failing
    // it.
    QCOMPARE(::mkfifo(QFile::encodeName(copy).constData(), 0666), 0);
    fixture.writeSetting(QStringLiteral("AutosaveIntervalMs"), 20);

    MainWindow& window = fixture.open();
    QCOMPARE(window.currentProjectFileName(), file);
    QCOMPARE(window.currentProject().tests.size(), size_t(1));
    // The window starts from a.prj as if there were no copy: 1 test and no changes.
    QVERIFY(!window.isModified());
    fixture.action("actionTestAdd")->trigger();
    // The message comes from the autosave timer and not from trigger(), so the event loop has to
    // run until it appears.
    QTRY_VERIFY(!fixture.dialogs.shown.isEmpty());
    QCOMPARE(fixture.dialogs.shown.first().kind, QStringLiteral("critical"));
    QCOMPARE(fixture.dialogs.shown.first().title, QStringLiteral("Ошибка открытия файла"));
    QVERIFY2(fixture.dialogs.shown.first().text.contains(QStringLiteral("канал, устройство или сокет")),
             qPrintable(fixture.dialogs.shown.first().text));
    // It still exists and is still no regular file, so the autosave has neither deleted the pipe
    // nor put a file in its place.
    QVERIFY(QFileInfo(copy).exists() && !QFileInfo(copy).isFile());
    QCOMPARE(testCount(fixture, file), 1);
}

void TestWorkspaceWindow::openFailures_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");

    QTest::newRow("damaged") << true << "Ошибка" << "Файл проекта поврежден";
    // A missing file has a title of its own: failing to open is reported differently from content
    // that is no project.
    QTest::newRow("missing") << false << "Ошибка открытия файла" << "Невозможно открыть файл";
}

void TestWorkspaceWindow::openFailures()
{
    QFETCH(bool, exists);
    QFETCH(QString, title);
    QFETCH(QString, text);

    WindowFixture fixture;
    // The 2 is the number of steps. It gives the step table 2 rows, which the last checks use to
    // see that this project is still on display.
    const QString file = fixture.rememberProject(project("p", {manualTest("A", 2)}));
    const QString bad = fixture.path(QStringLiteral("bad.prj"));
    if (exists) {
        // The file object ends with this block and so is closed, with its bytes on disk, before
        // the window reads it.
        QFile damaged(bad);
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray(64, '\x03'));
    }
    MainWindow& window = fixture.open();
    fixture.dialogs.fileNames.enqueue(bad);
    fixture.action("actionProjectOpen")->trigger();

    QCOMPARE(fixture.dialogs.kinds(), QStringList({"open", "critical"}));
    QCOMPARE(fixture.dialogs.shown.last().title, title);
    QCOMPARE(fixture.dialogs.shown.last().text, text);
    // The new project replaces the old one only after it has been read successfully: name, tests
    // and the unmodified state are as before the attempt.
    QCOMPARE(window.currentProjectFileName(), file);
    QCOMPARE(window.currentProject().tests.size(), size_t(1));
    // The open project is still shown.
    QCOMPARE(fixture.stepTable()->rowCount(), 2);
    QVERIFY(!window.isModified());
}

QTEST_MAIN(TestWorkspaceWindow)
#include "tst_workspacewindow.moc"
