#pragma once

// The program's main window made as the program's entry point makes it (identity, local codec,
// log handler) against a crate server of the test's choosing, with a settings store and a
// temporary directory of its own that outlive the window, so that a second window starts where
// the first one ended. A test works it as a user does: key sequences, clicks on widgets found by
// object name, typing into the step editors, and the answers it queues in `dialogs` (the user's
// clicks in the message boxes and file dialogs). It reads back only what the window shows.

#include "tests/ui/scripteddialogs.h"
#include "tests/ui/steptableprobe.h"
#include "ui/window/mainwindow.h"

#include <QAbstractItemModelTester>
#include <QKeySequence>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

class QAbstractItemView;
class QAction;
class QDialog;
class QComboBox;
class QTableWidget;

class ProgramWindow {
public:
    explicit ProgramWindow(const QString& crateServer);
    ~ProgramWindow();
    ProgramWindow(const ProgramWindow&) = delete;
    ProgramWindow& operator=(const ProgramWindow&) = delete;

    bool isValid() const { return mDir.isValid(); }
    QString path(const QString& name) const;

    // A new window, shown and active, its item models under a tester. Returns false when the
    // window did not become active (the X server's input focus).
    bool start();
    // The window and the program end: what follows closing the window.
    void end();
    MainWindow& window() { return *mWindow; }
    bool isOpen() const { return mWindow != nullptr; }

    // --- what the user does ---
    // Keys to the widget that has the keyboard focus.
    void press(const QKeySequence& keys);
    void click(const char* objectName);
    void clickCell(QAbstractItemView* view, int row, int column);
    void clickCell(StepLines* step, int line, int column);
    // Opens the editor of a cell of a step's table (a double click, or a click and the edit
    // key), types over its text and presses Enter. False when no editor opened.
    bool typeIntoStep(int step, int row, int column, const QString& text, bool editKey = false);
    // The same for a text the cell may refuse: the editor when it is still open a second after
    // Enter, null when it closed.
    QWidget* enterIntoStep(int step, int row, int column, const QString& text);
    // Types over the text of an open editor and presses Enter: true when the editor closed.
    bool retype(QWidget* editor, const QString& text);
    // Chooses an entry of the list editor of a cell the same way: of a step's table, or of
    // any table (a dialog's).
    bool chooseInStep(int step, int row, int column, const QString& entry);
    bool chooseInCell(QAbstractItemView* view, int row, int column, const QString& entry);
    void doubleClickCell(QAbstractItemView* view, int row, int column);
    void doubleClickCell(StepLines* step, int line, int column);
    // A cell of the recording's row.
    void doubleClickCell(StepTableProbe* table, int row, int column);
    // Opens a menu of the menu bar with a click and clicks one of its entries. False when the
    // entry is not there or disabled.
    bool chooseFromMenu(const char* menuObjectName, const char* actionObjectName);
    // Presses the keys of an action that opens a modal dialog and, once it shows, works it
    // with `script`, as the user's clicks inside it do. A dialog the script leaves open is
    // cancelled, so that a failed check never leaves the test in the dialog's loop. True
    // when a dialog showed.
    bool inDialog(const QKeySequence& keys, const std::function<void(QDialog&)>& script);

    // --- what the window shows ---
    QString statusText() const;
    // The run indicator shows the idle picture.
    bool indicatorIdle() const;
    bool idle() const;
    QString stepCell(int step, int row, int column) const;
    QStringList testRow(int row) const;
    int testCount() const;
    QAction* action(const char* objectName) const;
    StepTableProbe* stepTable() const;
    QTableWidget* testsList() const;
    // The lines of a step of the step table; null for a row that is no step.
    StepLines* stepView(int step) const;

    ScriptedDialogs dialogs;

private:
    QWidget* openEditor(QAbstractItemView* view, int row, int column, bool editKey);
    QWidget* openEditor(StepLines* step, int line, int column, bool editKey);
    bool confirm(QWidget* editor);
    bool chooseInBox(QComboBox* box, const QString& entry);

    QTemporaryDir mDir;
    std::unique_ptr<MainWindow> mWindow;
    std::unique_ptr<StepTableProbe> mSteps;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> mTesters;
};
