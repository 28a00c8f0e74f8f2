#pragma once

#include <QByteArray>
#include <QObject>
#include <QStringList>

class Project;
class QLineEdit;
class QTableWidget;
class StepEdits;
class StepTable;
class Test;

// Decides the active test, the tests list's rows and new names, and how the tests change; the
// steps of the active test change through StepEdits, whose edits the list follows.
class TestsList : public QObject {
    Q_OBJECT

public:
    // What the active test offers besides "Сброс", which any selected test offers.
    struct Actions {
        bool stepManualAdd = false;
        bool stepCopyRemove = false;
        bool comtradeAdd = false;
        bool comtradeEdit = false;
    };
    static Actions actionsFor(const Test* test);
    // The five texts of the list's row `row` showing `test`.
    static QStringList rowTexts(const Test& test, int row);
    // The tool tip of the results cell: for each step that ends on the contact and was played
    // through, how it ended and how long it played, a line per step; empty without such steps.
    static QString resultsToolTip(const Test& test);
    // After the list is rebuilt, the remembered active row stays active while it exists; the
    // row before it when it was the last one and has just gone; otherwise none (-1).
    static int activeRowAfterRefill(int remembered, int count);

    // The list and the name field are the window's; the step table shows the active test.
    TestsList(QTableWidget* list, QLineEdit* nameField, Project* project, StepTable* steps, QObject* parent = nullptr);

    // Rebuilds the list and selects the active row again.
    void refill();
    // The test of the selected row becomes the active one and is shown.
    void processSelection();
    // Opening a project forgets that the list had changed.
    void forgetChanges() { listChanged = false; }

    void addTest();
    void copySelectedTest();
    // The test whose row is selected; null when none is.
    const Test* selectedTest() const;
    void removeSelectedTest();
    void removeAllTests();
    void clearActiveTest();
    void resetResults(int testIndex);
    // A signal added to a project without tests goes into a new test.
    void addTestIfNone();
    // The rows follow what the edits of the active test's steps change of it.
    void followStepEdits(const StepEdits* edits);

signals:
    // The project was changed, or the list changed since it was opened.
    void modified();
    // The rows were rebuilt, as after a project was opened or made.
    void refilled();
    // A test became the active one through the selection: its actions follow it.
    void testSelected();

private:
    void fillRow(int row);
    void showActiveTest();
    int selectedRow() const;
    void appendLastRow();
    QByteArray newTestName() const;
    void renameActiveTest();
    void refreshActiveCells();

    QTableWidget* list;
    QLineEdit* nameField;
    Project* project;
    StepTable* steps;
    // Sticky until a project is opened: once the list changed, selecting a test marks the
    // project modified.
    bool listChanged = false;
    bool renaming = false;
};
