/*
 * Drives the real main window inside the test process with simulated keys and clicks, and reads
 * back the texts and states it shows. The constructor prepares the environment; start() must then
 * build the window before anything else is called, because the other methods look their widgets up
 * in it by object name. Input goes through makeActive() where keyboard focus matters, then to a
 * cell, an editor, a menu or a dialog. Editors are found as children of a view's viewport and
 * closed with Enter. Most waits share one limit and run the event loop, so the program keeps
 * working meanwhile.
 */
#include "programwindow.h"

#include "app/identity.h"
#include "app/loghandler.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSettings>
#include <QStatusBar>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

namespace {

constexpr int kShowMs = 10000;

} // namespace

// Only prepares the surroundings. The server address, settings path and temporary directory have
// to be in place before start() constructs the window, and they are process-wide, so two objects
// alive at once would overwrite each other's.
ProgramWindow::ProgramWindow(const QString& crateServer)
{
    // As the program's entry point sets itself up, once per process.
    static const bool identity = [] {
        Identity::setLocalCodec();
        LogHandler::install();
        Identity::apply();
        return true;
    }();
    Q_UNUSED(identity)
    qputenv("VMK_SERVER", crateServer.toLatin1());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, mDir.path());
    // Autosave copies of an unsaved project go to the temporary directory: the test's own.
    QDir(mDir.path()).mkdir(QStringLiteral("tmp"));
    qputenv("TMPDIR", path(QStringLiteral("tmp")).toLocal8Bit());
}

ProgramWindow::~ProgramWindow()
{
    // The window goes first, while TMPDIR still names this object's directory and the directory
    // still exists; mDir is destroyed only after this body.
    end();
    qunsetenv("TMPDIR");
}

QString ProgramWindow::path(const QString& name) const
{
    return mDir.filePath(name);
}

// Can be called again to restart the program: the old window is torn down first, while the
// directory with its settings stays the same. False means the window was not exposed or did not
// become active in time.
bool ProgramWindow::start()
{
    end();
    mWindow = std::make_unique<MainWindow>();
    mSteps = std::make_unique<StepTableProbe>(mWindow->findChild<StepsView*>(QStringLiteral("tableWidgetMain")));
    // Both models are watched for as long as the window lives, and a breach of the item model
    // rules is reported as a test failure. The cast gives the two list elements one common type,
    // which the braced list needs.
    for (QAbstractItemModel* model : {testsList()->model(), static_cast<QAbstractItemModel*>(stepTable()->model())})
        mTesters.push_back(std::make_unique<QAbstractItemModelTester>(
            model, QAbstractItemModelTester::FailureReportingMode::QtTest));
    mWindow->resize(1400, 800);
    mWindow->show();
    mWindow->activateWindow();
    return QTest::qWaitForWindowExposed(mWindow.get(), kShowMs) && QTest::qWaitForWindowActive(mWindow.get(), kShowMs);
}

void ProgramWindow::end()
{
    // The testers watch models and the probe works on a view inside the window, so both go before
    // the window does.
    mTesters.clear();
    mSteps.reset();
    mWindow.reset();
    // Objects handed to deleteLater() are normally destroyed by the event loop; this destroys them
    // now, so that nothing of the old window lingers into the next start().
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

namespace {

// Clicking into a window gives it the keyboard where a window manager runs; the bare X server
// of the tests has none. When a dialog closes, the focus it loses comes back to the platform
// plugin late, and takes the window's activation away again up to a tenth of a second after it
// was given: the window counts as active once it has stayed so past that.
void makeActive(QWidget* top)
{
    constexpr int kFocusSettleMs = 250;
    if (!QTest::qWaitForWindowExposed(top, kShowMs))
        return;
    // A window that is already active returns at once. Otherwise it is activated, left alone for
    // 250 ms and accepted only if still active; if the late focus change took the activation away,
    // the next round starts over. After 20 rounds it gives up silently, so callers get no sign of
    // failure.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (!top->isActiveWindow()) {
            top->activateWindow();
            if (!QTest::qWaitForWindowActive(top, kShowMs))
                continue;
            QTest::qWait(kFocusSettleMs);
        }
        if (top->isActiveWindow())
            return;
    }
}

} // namespace

void ProgramWindow::press(const QKeySequence& keys)
{
    // The keys reach the widget with the keyboard focus in the window the user works in.
    QWidget* top = QApplication::activeModalWidget();
    // An open modal dialog takes precedence, so a script run by inDialog() can use press() for the
    // dialog's own keys.
    if (!top)
        top = mWindow.get();
    makeActive(top);
    QWidget* focus = top->focusWidget();
    QTest::keySequence(focus && focus->isVisible() ? focus : top, keys);
}

void ProgramWindow::click(const char* objectName)
{
    auto* widget = mWindow->findChild<QWidget*>(QString::fromLatin1(objectName));
    // On a missing widget this marks the test as failed and leaves only this method; the caller
    // carries on.
    QVERIFY2(widget, objectName);
    QTest::mouseClick(widget, Qt::LeftButton);
}

void ProgramWindow::clickCell(QAbstractItemView* view, int row, int column)
{
    // visualRect() is in viewport coordinates, so the click goes to the viewport and not to the
    // view. The cell must already be scrolled into sight.
    const QRect cell = view->visualRect(view->model()->index(row, column));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
}

void ProgramWindow::clickCell(StepLines* step, int line, int column)
{
    const QRect cell = step->visualRect(step->model()->index(line, column));
    QTest::mouseClick(step->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
}

void ProgramWindow::doubleClickCell(StepLines* step, int line, int column)
{
    const QRect cell = step->visualRect(step->model()->index(line, column));
    QTest::mouseClick(step->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::mouseDClick(step->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
}

void ProgramWindow::doubleClickCell(StepTableProbe* table, int row, int column)
{
    doubleClickCell(table->view(), row, column);
}

void ProgramWindow::doubleClickCell(QAbstractItemView* view, int row, int column)
{
    // The platform delivers a double click as a press and a release, then the double click.
    const QRect cell = view->visualRect(view->model()->index(row, column));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
}

// Opens the cell's editor with F2 after a single click, or by a double click, and returns it, or
// nullptr when none appeared.
QWidget* ProgramWindow::openEditor(QAbstractItemView* view, int row, int column, bool editKey)
{
    if (!view)
        return nullptr;
    makeActive(view->window());
    if (editKey) {
        clickCell(view, row, column);
        QTest::keyClick(view, Qt::Key_F2);
    } else {
        doubleClickCell(view, row, column);
    }
    // The view opens its editor over the cell, in its viewport.
    const QList<QWidget*> children = view->viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    // The first visible direct child is taken for the editor, so the viewport must hold no other
    // visible widget of that kind.
    for (QWidget* child : children) {
        if (child->isVisible())
            return child;
    }
    return nullptr;
}

QWidget* ProgramWindow::openEditor(StepLines* step, int line, int column, bool editKey)
{
    if (!step)
        return nullptr;
    makeActive(step->view()->window());
    if (editKey) {
        clickCell(step, line, column);
        QTest::keyClick(step->view(), Qt::Key_F2);
    } else {
        doubleClickCell(step, line, column);
    }
    // The view opens its editor over the cell, in its viewport.
    const QList<QWidget*> children = step->viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        if (child->isVisible())
            return child;
    }
    return nullptr;
}

bool ProgramWindow::typeIntoStep(int step, int row, int column, const QString& text, bool editKey)
{
    // The step has to be in sight before its cell's position is asked for, as the clicks go to
    // that position.
    stepTable()->scrollTo(stepTable()->model()->index(step, 0));
    QWidget* editor = openEditor(stepView(step), row, column, editKey);
    if (!editor)
        return false;
    // Selecting everything first makes the typed text replace the old content instead of adding to
    // it.
    QTest::keySequence(editor, QKeySequence::SelectAll);
    QTest::keyClicks(editor, text);
    return confirm(editor);
}

// Returns the still open editor when the text was refused, ready for retype(). nullptr means that
// the editor closed or that none opened.
QWidget* ProgramWindow::enterIntoStep(int step, int row, int column, const QString& text)
{
    stepTable()->scrollTo(stepTable()->model()->index(step, 0));
    QWidget* editor = openEditor(stepView(step), row, column, false);
    if (!editor)
        return nullptr;
    const QPointer<QWidget> open(editor);
    QTest::keySequence(editor, QKeySequence::SelectAll);
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Enter);
    // Much shorter than kShowMs, because each refusal costs the full wait.
    constexpr int kRefusedMs = 1000;
    // A refused text keeps the editor open: then the whole wait runs out, which is the answer.
    (void)QTest::qWaitFor([&open] { return !open || !open->isVisible(); }, kRefusedMs);
    return open && open->isVisible() ? editor : nullptr;
}

bool ProgramWindow::retype(QWidget* editor, const QString& text)
{
    QTest::keySequence(editor, QKeySequence::SelectAll);
    QTest::keyClicks(editor, text);
    return confirm(editor);
}

bool ProgramWindow::confirm(QWidget* editor)
{
    // The view commits and closes the editor from the event loop.
    const QPointer<QWidget> open(editor);
    QTest::keyClick(editor, Qt::Key_Enter);
    // Closed means deleted or hidden. The QPointer turns null on deletion, so the check never
    // touches a dead editor. True says only that the editor closed, not which value the model now
    // holds.
    return QTest::qWaitFor([&open] { return !open || !open->isVisible(); }, kShowMs);
}

bool ProgramWindow::chooseInStep(int step, int row, int column, const QString& entry)
{
    auto* box = qobject_cast<QComboBox*>(openEditor(stepView(step), row, column, false));
    if (!box)
        return false;
    return chooseInBox(box, entry);
}

bool ProgramWindow::chooseInCell(QAbstractItemView* view, int row, int column, const QString& entry)
{
    auto* box = qobject_cast<QComboBox*>(openEditor(view, row, column, false));
    if (!box)
        return false;
    return chooseInBox(box, entry);
}

bool ProgramWindow::chooseInBox(QComboBox* box, const QString& entry)
{
    const int index = box->findText(entry);
    // An unknown entry returns false and leaves the editor open.
    if (index < 0)
        return false;
    // Arrow keys walk the closed list as a user's keyboard does.
    while (box->currentIndex() < index)
        QTest::keyClick(box, Qt::Key_Down);
    while (box->currentIndex() > index)
        QTest::keyClick(box, Qt::Key_Up);
    return confirm(box);
}

bool ProgramWindow::chooseFromMenu(const char* menuObjectName, const char* actionObjectName)
{
    auto* menu = mWindow->findChild<QMenu*>(QString::fromLatin1(menuObjectName));
    QAction* entry = action(actionObjectName);
    if (!menu || !entry || !entry->isEnabled())
        return false;
    makeActive(mWindow.get());
    QMenuBar* bar = mWindow->menuBar();
    // The click position comes from the menu bar, so the menu must sit directly in the bar, not
    // inside another menu.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(menu->menuAction()).center());
    if (!QTest::qWaitForWindowExposed(menu, kShowMs))
        return false;
    // The entry's action runs within this click, so file names for a dialog it opens have to be
    // queued before the call.
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(entry).center());
    return true;
}

// A modal dialog keeps press() from returning until it closes, so the script runs from a timer
// that fires in the dialog's own event loop. True needs both that a dialog was shown and that the
// window became active again afterwards.
bool ProgramWindow::inDialog(const QKeySequence& keys, const std::function<void(QDialog&)>& script)
{
    bool shown = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        // Stopped before the script, whose own waits run the event loop and would otherwise let
        // the timer start the script a second time.
        poll.stop();
        shown = true;
        makeActive(dialog);
        script(*dialog);
        // A dialog the script left open is cancelled here, or press() would never return.
        if (dialog->isVisible())
            dialog->reject();
    });
    poll.start();
    press(keys);
    poll.stop();
    // A window manager gives the keyboard back to the window when its dialog closes; the bare
    // X server of the tests has none.
    mWindow->activateWindow();
    return QTest::qWaitForWindowActive(mWindow.get(), kShowMs) && shown;
}

QString ProgramWindow::statusText() const
{
    const QLabel* label = mWindow->statusBar()->findChild<QLabel*>();
    return label ? label->text() : QString();
}

bool ProgramWindow::indicatorIdle() const
{
    const auto* label = mWindow->findChild<QLabel*>(QStringLiteral("labelTestInProrgess"));
    const QPixmap shown = label ? label->pixmap(Qt::ReturnByValue) : QPixmap();
    // Pixmaps have no comparison of their own, so the pixels are compared as images. A missing
    // label or an empty picture counts as not idle.
    return !shown.isNull() && shown.toImage() == QPixmap(QStringLiteral(":/icons/test-idle.png")).toImage();
}

// Also true before a run has begun, so it tells the end of a run only once that run has started.
// Both actions must exist, since they are used unchecked.
bool ProgramWindow::idle() const
{
    return indicatorIdle() && action("actionTestRun")->isEnabled() && !action("actionTestStop")->isEnabled()
           && testsList()->isEnabled() && stepTable()->isEnabled();
}

QString ProgramWindow::stepCell(int step, int row, int column) const
{
    const StepLines* lines = stepView(step);
    return lines ? lines->model()->index(row, column).data().toString() : QString();
}

QStringList ProgramWindow::testRow(int row) const
{
    QStringList texts;
    for (int column = 0; column < testsList()->columnCount(); ++column) {
        const QTableWidgetItem* item = testsList()->item(row, column);
        // A cell without an item gives an empty text, so that the list index remains the column
        // number.
        texts << (item ? item->text() : QString());
    }
    return texts;
}

int ProgramWindow::testCount() const
{
    return testsList()->rowCount();
}

QAction* ProgramWindow::action(const char* objectName) const
{
    return mWindow->findChild<QAction*>(QString::fromLatin1(objectName));
}

// nullptr before start() and after end().
StepTableProbe* ProgramWindow::stepTable() const
{
    return mSteps.get();
}

// Looked up anew on each call, so it follows the window when start() replaces it.
QTableWidget* ProgramWindow::testsList() const
{
    return mWindow->findChild<QTableWidget*>(QStringLiteral("tableWidgetTests"));
}

StepLines* ProgramWindow::stepView(int step) const
{
    return mSteps->step(step);
}
