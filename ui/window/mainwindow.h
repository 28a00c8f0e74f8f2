#pragma once

#include "ui/project/edithistory.h"
#include "ui/project/projectsession.h"
#include "ui/run/runcontroller.h"
#include "ui/run/runlock.h"
#include "ui/run/runrecordkeeper.h"

#include <QMainWindow>
#include <QSettings>
#include <QTimer>

#include <memory>
#include <vector>

class ComtradeSetup;
class ParametersSetup;
class PreviewPane;
class ProjectEdits;
class ProjectsTreePanel;
class QLabel;
class StepTable;
class TestObjectEdit;
class TestsList;

namespace Ui {
class MainWindow;
}

// The program's only window: its form, menus and toolbars, wired to the classes that decide.
// ProjectSession holds the open project and its file, RunController the engine and the run
// state, RunLock what a run keeps out of reach, TestsList the tests list and the active test,
// ProjectEdits the named edits of tests and steps, StepTable the step table, and
// ProjectsTreePanel the projects tree; the window applies what they report to its widgets.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    void setModified(bool m);

    const Project& currentProject() const { return session.project(); }
    QString currentProjectFileName() const { return session.fileName(); }
    bool isModified() const { return session.isModified(); }

private slots:
    void on_actionTreeDirImport_triggered();
    void on_actionProjectCreate_triggered();
    void on_actionProjectOpen_triggered();
    void on_actionProjectSave_triggered();
    void on_actionProjectSaveAs_triggered();
    void on_actionExportToCSV_triggered();
    void on_actionProtocolReport_triggered();
    void on_actionProjectSetup_triggered();
    void on_actionTestObject_triggered();
    void on_actionRefreshHardware_triggered();
    void on_actionExit_triggered();
    void on_actionStepComtradeEdit_triggered();
    void on_actionTestRun_triggered();
    void on_actionTestStop_triggered();
    void on_actionHideSomeResults_triggered(bool checked);
    void on_actionViewAllToolbars_triggered();
    void on_actionViewToolBarManageTests_triggered(bool checked);
    void on_actionHelp_triggered();
    void on_actionAbout_triggered();
    void autosave();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void connectParts();
    void connectEdits();
    // Reads the preferences; returns the project file to reopen.
    QString loadSettings();
    void saveSettings();
    // Size, place, toolbars and splitters as the window was closed, or as at a first start.
    void restoreWindowState();
    void saveWindowState();
    // After a project was opened from the menu or the tree; false when it was not.
    bool showOpenedProject(ProjectSession::Outcome outcome);
    void openFromTree(const QString& fileName, int testIndex);
    void applyModified(bool modified);
    void updateExportAction();
    void applyRunState(bool running);
    // Every enable state a rule of the window decides goes through here, so that a run keeps it
    // until its end instead of showing it.
    void setEnabledByRule(QObject* object, bool enabled);
    void applyTestActions();
    // Insert above and the moves follow the selected steps.
    void applyStepOrderActions();
    void keepRunRecord(int testIndex, const QDateTime& start);
    void applyHistory();
    // Test::keepResultsThatHold over the project; the list, the step table and the preview show
    // what is left. True when something that showed went. `byEdit`: an edit about to be kept
    // in the history left them, not a change outside the project.
    bool dropResultsThatNoLongerHold(bool byEdit);
    void showRestoredEdit(const std::vector<int>& selectedSteps);

    QSettings settings;
    std::unique_ptr<Ui::MainWindow> ui;
    QLabel* statusLabel;
    // The time played and the length of the run in progress; empty between runs.
    QLabel* runTimeLabel;
    ProjectSession session;
    RunController run;
    RunLock runLock;
    RunRecordKeeper runRecords;
    EditHistory history;
    // The window was closed during a run: it closes once the run has ended.
    bool closeAfterRun = false;
    // Both edit the open project in place; children of the window.
    ParametersSetup* settingsDialog;
    ComtradeSetup* comtradeDialog;
    // A dock of the window, beside the step table.
    PreviewPane* previewPane;
    QTimer autosaveTimer;
    // Made on the form's widgets.
    std::unique_ptr<StepTable> stepTable;
    std::unique_ptr<TestsList> testsList;
    std::unique_ptr<ProjectsTreePanel> projectsTree;
    std::unique_ptr<ProjectEdits> projectEdits;
    std::unique_ptr<TestObjectEdit> testObjectEdit;
};
