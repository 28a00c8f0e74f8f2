// The projects tree in the window: the folder's project files and their tests, the fold state
// kept across starts, unreadable files, choosing the folder, saving into it, and opening a
// project at a test from it.

#include "tests/ui/windowfixture.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QSettings>
#include <QTableWidget>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace WindowSamples;

namespace {

// Gives the first child whose column 0 matches, or nullptr. A null parent is accepted, so the
// result of root() can be passed on even when the tree is empty.
QTreeWidgetItem* childNamed(QTreeWidgetItem* parent, const QString& text)
{
    for (int i = 0; parent && i < parent->childCount(); ++i) {
        if (parent->child(i)->text(0) == text)
            return parent->child(i);
    }
    return nullptr;
}

// The texts come in row order, so comparing the list checks the sorting as well as the contents. A
// null parent gives an empty list.
QStringList childTexts(const QTreeWidgetItem* parent)
{
    QStringList texts;
    for (int i = 0; parent && i < parent->childCount(); ++i)
        texts << parent->child(i)->text(0);
    return texts;
}

// QIcon has no comparison of its own, so both icons are drawn at the same size and their pixels
// compared.
bool sameIcon(const QIcon& icon, const char* resource)
{
    return icon.pixmap(16).toImage() == QIcon(QString::fromLatin1(resource)).pixmap(16).toImage();
}

// True only when the file opened and took every byte. WriteOnly truncates, so an existing project
// file is replaced as a whole; the file is closed when the function returns.
bool writeFile(const QString& fileName, const QByteArray& bytes)
{
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// QtTest calls init() and cleanup() around each test and around each row of its data, so every run
// gets a fresh fixture. Within one run, a second call of open() on the same fixture plays the part
// of a restart: the window is new, the settings and files stay.
class TestProjectsTreeWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void noFolderLeavesTheTreeEmpty();
    void emptyFolderShowsTheRootAlone();
    void listsTheProjectsAndTheirTests();
    void foldStateSurvivesARestart();
    void projectWithoutUuidStaysFolded();
    // A slot ending in _data fills the table of rows; QtTest then runs the slot of the same name
    // once for each row.
    void unreadableFileStillGetsAnItem_data();
    void unreadableFileStillGetsAnItem();
    void choosingTheFolderForgetsTheFolds_data();
    void choosingTheFolderForgetsTheFolds();
    void savingIntoTheFolderShowsTheProject_data();
    void savingIntoTheFolderShowsTheProject();
    void activatingATestOpensItsProject();
    void activatingWithUnsavedChanges_data();
    void activatingWithUnsavedChanges();
    void activatingRootOrProjectOnlyToggles();
    void failedOpenFromTheTreeKeepsTheProject();

private:
    // The tree's folder inside the fixture's directory, chosen in the settings store.
    QString useFolder(WindowFixture& fixture, const QString& name = QStringLiteral("projects"));
    // Writes into the folder "projects" whatever folder is set, so useFolder() with its default
    // name has to come first to create it.
    QString writeIn(WindowFixture& fixture, const QString& name, const Project& p);
    MainWindow& open(WindowFixture& fixture);
    // Looks the tree up in the present window on each call, so it stays right after open() has put
    // up another one.
    QTreeWidget* tree(const WindowFixture& fixture) const { return fixture.child<QTreeWidget>("projectsTreeWidget"); }
    // Null while the tree shows no folder.
    QTreeWidgetItem* root(const WindowFixture& fixture) const { return tree(fixture)->topLevelItem(0); }
    QTreeWidgetItem* projectItem(const WindowFixture& fixture, const QString& fileName) const
    {
        return childNamed(root(fixture), fileName);
    }
    // A double-click on the item, as the user activates it.
    void doubleClick(const WindowFixture& fixture, QTreeWidgetItem* item) const;
    // The UUIDs that have a stored fold state, whether that state is folded or unfolded.
    QStringList treeStateKeys(const WindowFixture& fixture) const;

    // The tester goes before the window: the tree's model reports its clearing to the tester
    // while the window is being destroyed.
    std::unique_ptr<WindowFixture> mFixture;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

void TestProjectsTreeWindow::init()
{
    mFixture = std::make_unique<WindowFixture>();
    QVERIFY(mFixture->isValid());
}

// QtTest runs this even when a check has ended the test early, so the order of destruction holds
// on failure too.
void TestProjectsTreeWindow::cleanup()
{
    tester.reset();
    mFixture.reset();
}

// The window reads the setting when it starts, so call this before open(). Only the setting and
// the directory are made; project files are added with writeIn().
QString TestProjectsTreeWindow::useFolder(WindowFixture& fixture, const QString& name)
{
    QDir(fixture.path(QString())).mkdir(name);
    const QString folder = fixture.path(name);
    fixture.writeSetting(QStringLiteral("ProjectsTreeRootDir"), folder);
    return folder;
}

// Returns the absolute file name, the same form the tree keeps in its test items, or an empty
// string when writing fails.
QString TestProjectsTreeWindow::writeIn(WindowFixture& fixture, const QString& name, const Project& p)
{
    const QString fileName = QDir(fixture.path(QStringLiteral("projects"))).absoluteFilePath(name);
    return fixture.writeProject(fileName, p) ? fileName : QString();
}

// The old tester is dropped before the fixture opens a window, because it watches the model of the
// previous tree. A new one is then attached to the new tree, so every later change to the model is
// checked. Items taken before this call belong to the earlier tree and have to be looked up again.
MainWindow& TestProjectsTreeWindow::open(WindowFixture& fixture)
{
    tester.reset();
    MainWindow& window = fixture.open();
    tester = std::make_unique<QAbstractItemModelTester>(tree(fixture)->model(),
                                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
    return window;
}

// The item's parents have to be unfolded first, since an item hidden in a fold has no rectangle to
// click. If the double-click opens a project, the tree is built again and the item pointer must
// not be used afterwards.
void TestProjectsTreeWindow::doubleClick(const WindowFixture& fixture, QTreeWidgetItem* item) const
{
    QTreeWidget* view = tree(fixture);
    // Scrolling comes before the rectangle is taken: visualItemRect() gives the position in the
    // viewport as it is scrolled now, and a point outside the viewport would hit nothing.
    view->scrollToItem(item);
    const QPoint centre = view->visualItemRect(item).center();
    // A real double-click starts with a click; the view activates only the item it was pressed on.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
}

QStringList TestProjectsTreeWindow::treeStateKeys(const WindowFixture& fixture) const
{
    // QSettings objects on the same file share their data within a process, so values the window
    // has just set are seen here without waiting for them to reach the disk.
    QSettings settings(fixture.settingsFile(), QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("TreeState"));
    // childKeys() leaves out the group's name, so the result can be compared with bare UUIDs.
    return settings.childKeys();
}

void TestProjectsTreeWindow::noFolderLeavesTheTreeEmpty()
{
    WindowFixture& fixture = *mFixture;
    // The first start has no folder in the settings at all.
    open(fixture);
    QCOMPARE(tree(fixture)->topLevelItemCount(), 0);
    // A folder that is gone shows nothing either.
    fixture.writeSetting(QStringLiteral("ProjectsTreeRootDir"), fixture.path(QStringLiteral("gone")));
    open(fixture);
    QCOMPARE(tree(fixture)->topLevelItemCount(), 0);
    // Neither start complains: a missing folder is an empty tree, not an error.
    QVERIFY(fixture.dialogs.shown.isEmpty());
}

void TestProjectsTreeWindow::emptyFolderShowsTheRootAlone()
{
    WindowFixture& fixture = *mFixture;
    useFolder(fixture);
    // A file that is no project by its name must not appear, and must not raise the box for
    // damaged files either.
    QVERIFY(writeFile(fixture.path(QStringLiteral("projects/notes.txt")), "not a project"));
    open(fixture);
    QTreeWidget* view = tree(fixture);
    QCOMPARE(view->topLevelItemCount(), 1);
    QCOMPARE(root(fixture)->text(0), QStringLiteral("projects"));
    QCOMPARE(root(fixture)->childCount(), 0);
    // The root is unfolded only when it has projects to show; compare
    // listsTheProjectsAndTheirTests().
    QVERIFY(!root(fixture)->isExpanded());
    QVERIFY(sameIcon(root(fixture)->icon(0), ":/icons/folder.png"));
    // The view has one column while the items hold more. The further columns are never drawn and
    // carry the data of an item: the UUID of a project, or the file name and index of a test.
    QCOMPARE(view->columnCount(), 1);
    QVERIFY(view->isHeaderHidden());
    // Activation already toggles the fold. If the view did so on a double-click as well, the two
    // would cancel out and the item would end as it began.
    QVERIFY(!view->expandsOnDoubleClick());
}

void TestProjectsTreeWindow::listsTheProjectsAndTheirTests()
{
    WindowFixture& fixture = *mFixture;
    useFolder(fixture);
    // Written before a.prj, so the order checked below cannot come from the order of creation.
    const Project b = project("B", {manualTest("T1", 1), Test("T2")});
    const QString bPath = writeIn(fixture, QStringLiteral("b.prj"), b);
    const Project a = project("A", {Test("only")});
    QVERIFY(!writeIn(fixture, QStringLiteral("a.prj"), a).isEmpty());
    QVERIFY(!bPath.isEmpty());
    open(fixture);

    QVERIFY(root(fixture)->isExpanded());
    QCOMPARE(childTexts(root(fixture)), (QStringList{"a.prj", "b.prj"}));
    QTreeWidgetItem* bItem = projectItem(fixture, QStringLiteral("b.prj"));
    QCOMPARE(bItem->columnCount(), 2);
    // The UUID in column 1 is also the key under which the fold state is stored.
    QCOMPARE(bItem->text(1), b.uuid);
    QCOMPARE(projectItem(fixture, QStringLiteral("a.prj"))->text(1), a.uuid);
    QVERIFY(sameIcon(bItem->icon(0), ":/icons/tree-project.png"));
    QVERIFY(!bItem->isExpanded());
    QCOMPARE(childTexts(bItem), (QStringList{"T1", "T2"}));
    for (int i = 0; i < 2; ++i) {
        QTreeWidgetItem* testItem = bItem->child(i);
        QCOMPARE(testItem->columnCount(), 3);
        // File name and index together are all that is needed to open the project at this test.
        // The index is kept as text from zero: "0" for T1 and "1" for T2.
        QCOMPARE(testItem->text(1), bPath);
        QCOMPARE(testItem->text(2), QString::number(i));
        QVERIFY(sameIcon(testItem->icon(0), ":/icons/tree-test.png"));
    }
    QVERIFY(QDir::isAbsolutePath(bItem->child(0)->text(1)));
}

void TestProjectsTreeWindow::foldStateSurvivesARestart()
{
    WindowFixture& fixture = *mFixture;
    useFolder(fixture);
    const Project a = project("A", {Test("x")});
    const Project b = project("B", {Test("y")});
    writeIn(fixture, QStringLiteral("a.prj"), a);
    writeIn(fixture, QStringLiteral("b.prj"), b);
    open(fixture);
    // Unfolding from code emits the same signal as unfolding by hand, so the state is stored here
    // as well.
    projectItem(fixture, QStringLiteral("b.prj"))->setExpanded(true);
    QCOMPARE(fixture.setting(QStringLiteral("TreeState/") + b.uuid).toBool(), true);
    // The root is not remembered.
    root(fixture)->setExpanded(false);
    // Only b has a key. The project a was never toggled, and folding the root a line earlier added
    // nothing.
    QCOMPARE(treeStateKeys(fixture), QStringList{b.uuid});

    // The restart: the root comes back unfolded although it was left folded, b follows its stored
    // state, and a has none and so starts folded.
    open(fixture);
    QVERIFY(root(fixture)->isExpanded());
    QVERIFY(projectItem(fixture, QStringLiteral("b.prj"))->isExpanded());
    QVERIFY(!projectItem(fixture, QStringLiteral("a.prj"))->isExpanded());

    // Now the other direction, to show that a stored "unfolded" is replaced and does not win at
    // the next start.
    projectItem(fixture, QStringLiteral("b.prj"))->setExpanded(false);
    QCOMPARE(fixture.setting(QStringLiteral("TreeState/") + b.uuid).toBool(), false);
    open(fixture);
    QVERIFY(!projectItem(fixture, QStringLiteral("b.prj"))->isExpanded());
}

void TestProjectsTreeWindow::projectWithoutUuidStaysFolded()
{
    WindowFixture& fixture = *mFixture;
    useFolder(fixture);
    Project p = project("P", {Test("x"), Test("y")});
    // Cleared before writing, so the file itself carries no UUID.
    p.uuid.clear();
    writeIn(fixture, QStringLiteral("p.prj"), p);
    open(fixture);
    QTreeWidgetItem* item = projectItem(fixture, QStringLiteral("p.prj"));
    QCOMPARE(item->text(1), QString());
    // The tests are listed all the same; only the memory of the fold depends on the UUID.
    QCOMPARE(item->childCount(), 2);
    item->setExpanded(true);
    // There is no UUID to store the state under, so unfolding leaves no key behind, and the next
    // start has nothing to restore.
    QVERIFY(treeStateKeys(fixture).isEmpty());
    open(fixture);
    QVERIFY(!projectItem(fixture, QStringLiteral("p.prj"))->isExpanded());
}

void TestProjectsTreeWindow::unreadableFileStillGetsAnItem_data()
{
    QTest::addColumn<bool>("pipe");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("damaged") << false << QStringLiteral("Ошибка") << QStringLiteral("Файл проекта поврежден");
#ifdef Q_OS_UNIX
    // Named pipes made with mkfifo() exist only on Unix, so elsewhere this row is absent and the
    // test never sees pipe as true.
    QTest::newRow("cannot be opened") << true << QStringLiteral("Ошибка открытия файла")
                                      << QStringLiteral("Невозможно открыть файл");
#endif
}

void TestProjectsTreeWindow::unreadableFileStillGetsAnItem()
{
    QFETCH(bool, pipe);
    QFETCH(QString, title);
    QFETCH(QString, text);
    WindowFixture& fixture = *mFixture;
    // The folder is set before any file is written, because writeIn() relies on the directory
    // being there.
    const QString folder = useFolder(fixture);
    writeIn(fixture, QStringLiteral("a.prj"), project("A", {Test("x")}));
    const QString bad = QDir(folder).filePath(QStringLiteral("bad.prj"));
    if (pipe) {
#ifdef Q_OS_UNIX
        // A link to a pipe passes the listing as a file, and reading it would never end.
        const QString fifo = fixture.path(QStringLiteral("fifo"));
        // The pipe lies beside the folder and only the link lies inside it, so the tree meets it
        // under the name bad.prj.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY(QFile::link(fifo, bad));
#endif
    } else {
        QVERIFY(writeFile(bad, "this is no project envelope"));
    }
    MainWindow& window = open(fixture);

    // Exactly one box for the one bad file; a.prj beside it is read without any.
    QCOMPARE(fixture.dialogs.kinds(), QStringList{"critical"});
    QCOMPARE(fixture.dialogs.shown.first().title, title);
    QCOMPARE(fixture.dialogs.shown.first().text, text);
    // The bad file neither stops the listing nor loses its place in it.
    QCOMPARE(childTexts(root(fixture)), (QStringList{"a.prj", "bad.prj"}));
    QTreeWidgetItem* item = projectItem(fixture, QStringLiteral("bad.prj"));
    QCOMPARE(item->columnCount(), 2);
    // Nothing could be read, so there is no UUID, and a fold of this item could not be remembered.
    QCOMPARE(item->text(1), QString());
    QCOMPARE(item->childCount(), 0);
    QCOMPARE(childTexts(projectItem(fixture, QStringLiteral("a.prj"))), QStringList{"x"});

    // Every refresh shows it once more: a save refreshes the tree even when it is cancelled.
    fixture.action("actionProjectSave")->trigger();
    // The three boxes in order: the reading at the start, the file dialog of the save, which is
    // cancelled because no name is queued, and the reading of the refresh that follows.
    QCOMPARE(fixture.dialogs.kinds(), (QStringList{"critical", "save", "critical"}));
    QVERIFY(window.currentProjectFileName().isEmpty());
}

void TestProjectsTreeWindow::choosingTheFolderForgetsTheFolds_data()
{
    QTest::addColumn<bool>("chosen");
    QTest::newRow("chosen") << true;
    QTest::newRow("cancelled") << false;
}

void TestProjectsTreeWindow::choosingTheFolderForgetsTheFolds()
{
    QFETCH(bool, chosen);
    WindowFixture& fixture = *mFixture;
    // Kept for the cancelled row, where the setting has to go on naming this folder.
    const QString first = useFolder(fixture);
    const Project b = project("B", {Test("y")});
    writeIn(fixture, QStringLiteral("b.prj"), b);
    QDir(fixture.path(QString())).mkdir(QStringLiteral("other"));
    const QString other = fixture.path(QStringLiteral("other"));
    QVERIFY(fixture.writeProject(QDir(other).filePath(QStringLiteral("c.prj")), project("C", {})));
    open(fixture);
    projectItem(fixture, QStringLiteral("b.prj"))->setExpanded(true);
    // Makes sure there is a stored fold to forget; without it the empty list below would prove
    // nothing.
    QCOMPARE(treeStateKeys(fixture), QStringList{b.uuid});

    // An empty name stands for a cancelled dialog.
    fixture.dialogs.fileNames.enqueue(chosen ? other : QString());
    fixture.action("actionTreeDirImport")->trigger();
    QCOMPARE(fixture.dialogs.kinds(), QStringList{"directory"});
    QCOMPARE(fixture.dialogs.shown.first().title, QStringLiteral("Выбор папки для дерева проектов"));
    // Holds for both rows: the folds go whether or not a folder was picked.
    QVERIFY(treeStateKeys(fixture).isEmpty());
    // Cancelling keeps the old folder, so the tree goes on showing b.prj, while a choice replaces
    // both the setting and the root.
    QCOMPARE(fixture.setting(QStringLiteral("ProjectsTreeRootDir")).toString(), chosen ? other : first);
    QCOMPARE(tree(fixture)->topLevelItemCount(), 1);
    QCOMPARE(root(fixture)->text(0), chosen ? QStringLiteral("other") : QStringLiteral("projects"));
    QCOMPARE(childTexts(root(fixture)), chosen ? QStringList{"c.prj"} : QStringList{"b.prj"});

    // After a restart the chosen folder is still in use. In the cancelled row b.prj is folded,
    // since its stored state is gone.
    open(fixture);
    if (!chosen)
        QVERIFY(!projectItem(fixture, QStringLiteral("b.prj"))->isExpanded());
    QCOMPARE(root(fixture)->text(0), chosen ? QStringLiteral("other") : QStringLiteral("projects"));
}

void TestProjectsTreeWindow::savingIntoTheFolderShowsTheProject_data()
{
    QTest::addColumn<QByteArray>("action");
    // The new project has no file name yet, so a plain save asks for one just as "save as" does,
    // and both rows use up the queued name.
    QTest::newRow("save") << QByteArray("actionProjectSave");
    QTest::newRow("save as") << QByteArray("actionProjectSaveAs");
}

void TestProjectsTreeWindow::savingIntoTheFolderShowsTheProject()
{
    QFETCH(QByteArray, action);
    WindowFixture& fixture = *mFixture;
    const QString folder = useFolder(fixture);
    MainWindow& window = open(fixture);
    QCOMPARE(root(fixture)->childCount(), 0);
    // Changes the project, so that the unmodified state after the save means something.
    fixture.action("actionTestAdd")->trigger();
    // Queued without a suffix; the file appears in the tree as new.prj, so saving adds it.
    fixture.dialogs.fileNames.enqueue(QDir(folder).filePath(QStringLiteral("new")));
    fixture.action(action.constData())->trigger();
    QVERIFY(!window.isModified());

    QCOMPARE(childTexts(root(fixture)), QStringList{"new.prj"});
    QTreeWidgetItem* item = projectItem(fixture, QStringLiteral("new.prj"));
    // The tree has read the saved file, and its UUID matches that of the project in the window.
    QCOMPARE(item->text(1), window.currentProject().uuid);
    QCOMPARE(childTexts(item), QStringList{"Новый тест 1"});
    // An empty root is folded at the start. With its first project it unfolds, so the saved file
    // is visible at once.
    QVERIFY(root(fixture)->isExpanded());
}

void TestProjectsTreeWindow::activatingATestOpensItsProject()
{
    WindowFixture& fixture = *mFixture;
    useFolder(fixture);
    // This project is open when the window starts, so the double-click below has to replace it.
    fixture.rememberProject(project("A", {manualTest("A1", 1)}));
    const QString bPath = writeIn(fixture, QStringLiteral("b.prj"),
                                  project("B", {manualTest("T1", 2), Test("T2"), manualTest("T3", 1)}, 0));
    MainWindow& window = open(fixture);
    // A widget has focus only in an active window, and the check of hasFocus() below depends on
    // it.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Valid only until the double-click: opening the project builds the tree again, which is why
    // the end of the test looks the item up afresh.
    QTreeWidgetItem* bItem = projectItem(fixture, QStringLiteral("b.prj"));
    bItem->setExpanded(true);

    // Row 2 is the third test, T3; the same 2 is expected as the active index and as the selected
    // row.
    doubleClick(fixture, bItem->child(2));
    QVERIFY(fixture.dialogs.shown.isEmpty());
    QCOMPARE(window.currentProject().name, QByteArray("B"));
    QCOMPARE(window.currentProjectFileName(), bPath);
    QCOMPARE(window.windowTitle(), QStringLiteral("Relvex - B (%1)").arg(bPath));
    // Going to another test than the file was saved with does not count as a change.
    QVERIFY(!window.isModified());
    QCOMPARE(window.currentProject().activeTestIndex, 2);
    const QModelIndexList selected = fixture.testsList()->selectionModel()->selectedRows();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().row(), 2);
    QVERIFY(fixture.testsList()->hasFocus());
    QCOMPARE(fixture.nameField()->text(), QStringLiteral("T3"));
    QVERIFY(fixture.stepView(0));
    // The opened project takes the place of the remembered one in the settings.
    QCOMPARE(fixture.setting(QStringLiteral("ProjectFileNameLast")).toString(), bPath);
    // The tree was built again, with the project still unfolded.
    QVERIFY(projectItem(fixture, QStringLiteral("b.prj")) != nullptr);
    QVERIFY(projectItem(fixture, QStringLiteral("b.prj"))->isExpanded());
}

void TestProjectsTreeWindow::activatingWithUnsavedChanges_data()
{
    // The buttons travel through the table as int and are turned back into StandardButton when the
    // answer is queued.
    QTest::addColumn<int>("answer");
    QTest::newRow("cancel") << int(QMessageBox::Cancel);
    QTest::newRow("no") << int(QMessageBox::No);
    QTest::newRow("yes") << int(QMessageBox::Yes);
}

void TestProjectsTreeWindow::activatingWithUnsavedChanges()
{
    QFETCH(int, answer);
    WindowFixture& fixture = *mFixture;
    useFolder(fixture);
    // A short interval, so the automatic copy is written soon after the edit and the test need not
    // wait long.
    fixture.writeSetting(QStringLiteral("AutosaveIntervalMs"), 20);
    const QString aPath = fixture.rememberProject(project("A", {manualTest("A1", 1)}));
    // The automatic copy lies beside the project under its name with "~" in front.
    const QString copy = fixture.path(QStringLiteral("~a.prj"));
    const QString bPath = writeIn(fixture, QStringLiteral("b.prj"), project("B", {Test("T1"), Test("T2")}));
    MainWindow& window = open(fixture);
    fixture.action("actionTestAdd")->trigger();
    // The copy has to exist before the project is left; otherwise its absence at the end would
    // show nothing.
    QVERIFY(QTest::qWaitFor([&copy] { return QFile::exists(copy); }));
    // Taken after the edit, so it is the title of a modified project, which cancelling must leave
    // as it is.
    const QString title = window.windowTitle();
    projectItem(fixture, QStringLiteral("b.prj"))->setExpanded(true);

    // Has to be queued before the double-click, because the question is asked and answered while
    // that call runs.
    fixture.dialogs.answers.enqueue(QMessageBox::StandardButton(answer));
    doubleClick(fixture, projectItem(fixture, QStringLiteral("b.prj"))->child(1));
    QCOMPARE(fixture.dialogs.kinds(), QStringList{"question"});
    QCOMPARE(fixture.dialogs.shown.first().title, QStringLiteral("Внимание"));
    QCOMPARE(fixture.dialogs.shown.first().text, QStringLiteral("Сохранить \"A\"?"));

    Project onDisk;
    // Read after the answer, to tell what reached the file: A was written with one test and has
    // two in the window.
    QVERIFY(fixture.readProject(aPath, onDisk));
    // Cancelling stops everything: the window keeps both tests, the file still has one, and the
    // project stays modified.
    if (answer == QMessageBox::Cancel) {
        QCOMPARE(window.currentProject().name, QByteArray("A"));
        QCOMPARE(window.currentProject().tests.size(), size_t(2));
        QCOMPARE(window.currentProjectFileName(), aPath);
        QVERIFY(window.isModified());
        QCOMPARE(window.windowTitle(), title);
        QCOMPARE(onDisk.tests.size(), size_t(1));
        // The checks below expect B to be open, which holds only for the other two answers.
        return;
    }
    QCOMPARE(window.currentProject().name, QByteArray("B"));
    QCOMPARE(window.currentProjectFileName(), bPath);
    // The second child was activated, so the index is 1.
    QCOMPARE(window.currentProject().activeTestIndex, 1);
    QVERIFY(!window.isModified());
    QVERIFY(!window.windowTitle().endsWith(QLatin1Char('*')));
    // The edits were saved or given up; either way the copy of the old project is gone.
    QCOMPARE(onDisk.tests.size(), size_t(answer == QMessageBox::Yes ? 2 : 1));
    QVERIFY(!QFile::exists(copy));
}

void TestProjectsTreeWindow::activatingRootOrProjectOnlyToggles()
{
    WindowFixture& fixture = *mFixture;
    useFolder(fixture);
    const Project b = project("B", {Test("T1")});
    writeIn(fixture, QStringLiteral("b.prj"), b);
    MainWindow& window = open(fixture);
    // With unsaved changes, an attempt to open b.prj would ask a question, so the empty list of
    // dialogs below shows that none was made.
    fixture.action("actionTestAdd")->trigger();
    QVERIFY(window.isModified());
    // A copy of the project, not a reference, so it keeps the state from before the clicks.
    const Project before = window.currentProject();

    QTreeWidgetItem* bItem = projectItem(fixture, QStringLiteral("b.prj"));
    doubleClick(fixture, bItem);
    QVERIFY(bItem->isExpanded());
    QCOMPARE(fixture.setting(QStringLiteral("TreeState/") + b.uuid).toBool(), true);
    // The same item can be used again, because toggling does not build the tree anew. The second
    // double-click folds it and stores false over true.
    doubleClick(fixture, bItem);
    QVERIFY(!bItem->isExpanded());
    QCOMPARE(fixture.setting(QStringLiteral("TreeState/") + b.uuid).toBool(), false);

    // Enter activates as well.
    QTreeWidget* view = tree(fixture);
    // The key goes to the current item, so the root is made current first. It starts unfolded,
    // hence the first Return folds it and the second unfolds it.
    view->setCurrentItem(root(fixture));
    QTest::keyClick(view, Qt::Key_Return);
    QVERIFY(!root(fixture)->isExpanded());
    QTest::keyClick(view, Qt::Key_Return);
    QVERIFY(root(fixture)->isExpanded());

    QVERIFY(fixture.dialogs.shown.isEmpty());
    QCOMPARE(window.currentProject(), before);
    QVERIFY(window.isModified());
    QVERIFY(window.currentProjectFileName().isEmpty());
    // Neither was built again.
    QCOMPARE(projectItem(fixture, QStringLiteral("b.prj")), bItem);
}

void TestProjectsTreeWindow::failedOpenFromTheTreeKeepsTheProject()
{
    WindowFixture& fixture = *mFixture;
    useFolder(fixture);
    const QString aPath = fixture.rememberProject(project("A", {manualTest("A1", 2)}));
    const QString bPath = writeIn(fixture, QStringLiteral("b.prj"), project("B", {Test("T1")}));
    MainWindow& window = open(fixture);
    // Compared as a whole afterwards, so a partly loaded B would be noticed.
    const Project before = window.currentProject();
    // Its test has to be visible to be double-clicked; the item still exists because the tree was
    // filled while the file was good.
    projectItem(fixture, QStringLiteral("b.prj"))->setExpanded(true);
    // Damaged after the tree was read.
    QVERIFY(writeFile(bPath, "garbage"));

    doubleClick(fixture, projectItem(fixture, QStringLiteral("b.prj"))->child(0));
    // Once when opening, once more when the tree is read again.
    QCOMPARE(fixture.dialogs.kinds(), (QStringList{"critical", "critical"}));
    QCOMPARE(fixture.dialogs.shown.first().text, QStringLiteral("Файл проекта поврежден"));
    QCOMPARE(window.currentProject(), before);
    // The failed open must not move the file name to b.prj, or a later save would write A over
    // that file.
    QCOMPARE(window.currentProjectFileName(), aPath);
    QVERIFY(!window.isModified());
    // Both step views of A are still in place, so the page was not cleared before the file turned
    // out to be unreadable.
    QVERIFY(fixture.stepView(0));
    QVERIFY(fixture.stepView(1));
    // The tree was read again after the failure, so the item is looked up anew and has lost the
    // test that was just activated.
    QCOMPARE(projectItem(fixture, QStringLiteral("b.prj"))->childCount(), 0);
}

QTEST_MAIN(TestProjectsTreeWindow)
#include "tst_projectstreewindow.moc"
