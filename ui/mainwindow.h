#pragma once

#include "engine/engine.h"
#include "model/project.h"
#include "storage/projectcipher.h"
#include "storage/projectfile.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <memory>
#include <vector>

class ComtradeSetup;
class CustomItemDelegate;
class ManualModelItemDelegate;
class ParametersSetup;
class QLabel;
class QModelIndex;
class QPushButton;
class QTableView;
class QTableWidgetItem;
class QTreeWidgetItem;

namespace Ui {
class MainWindow;
}

// The program's only window: the open project with its tests list and step table, the engine
// that plays the active test, the preferences store and the autosave of the project file.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The unsaved-changes mark: the trailing "*" of the title and the save and export actions.
    void setModified(bool m);
    // "Экспорт в csv" is offered while the project holds a manual test.
    void updateExportAction();
    // Run is offered with a master module when the project's first test holds a signal.
    bool firstTestPlayable() const;
    void updateRunActionForNewProject();
    void refreshSignalCell();
    // Keeps the user away from the project while the engine plays it, and back afterwards.
    void enterRunState();
    void leaveRunState();
    // The name chosen in the save dialog, with ".prj" appended unless it ends so already; empty
    // when the dialog was cancelled.
    QString askSaveFileName();

    const Project& currentProject() const { return project; }
    QString currentProjectFileName() const { return projectFileName; }
    bool isModified() const { return modified; }
    const std::vector<int>& stepColumnWidths() const { return columnWidths; }

public slots:
    void readyCrate(QString& crateSerial, Engine::Slot& slotMaster, Engine::Slot& slotSlave);
    void testStarted();
    void testProgress(int activeStepIndex, int percentageComplete);
    void testError(QString errorMessage);

private slots:
    void columnResize(int column, int oldw, int neww);
    void on_actionTreeDirImport_triggered();
    void on_actionProjectCreate_triggered();
    void on_actionProjectOpen_triggered();
    void on_actionProjectSave_triggered();
    void on_actionProjectSaveAs_triggered();
    void on_actionExportToCSV_triggered();
    void on_actionProjectSetup_triggered();
    void on_actionRefreshHardware_triggered();
    void on_actionExit_triggered();
    void on_actionTestAdd_triggered();
    void on_actionTestCopy_triggered();
    void on_actionTestRemove_triggered();
    void on_actionStepManualAdd_triggered();
    void on_actionStepComtradeAdd_triggered();
    void on_actionStepComtradeEdit_triggered();
    void on_actionStepCopy_triggered();
    void on_actionStepRemove_triggered();
    void on_actionTestClear_triggered();
    void on_actionTestRun_triggered();
    void on_actionTestStop_triggered();
    void on_actionTestReset_triggered();
    void on_actionHideSomeResults_triggered(bool checked);
    void on_actionViewAllToolbars_triggered();
    void on_actionViewMainToolBar_triggered(bool checked);
    void on_actionViewToolBarManageTests_triggered(bool checked);
    void on_actionViewToolBarTestEdit_triggered(bool checked);
    void on_actionViewToolBarTestExec_triggered(bool checked);
    void on_actionHelp_triggered();
    void on_actionAbout_triggered();
    void on_lineEditActiveTest_editingFinished();
    void on_tableWidgetMain_itemSelectionChanged();
    void on_tableWidgetMain_itemChanged(QTableWidgetItem* item);
    void autosave();
    void processTestListChanges();
    void on_pushButtonTestAdd_clicked();
    void on_pushButtonTestCopy_clicked();
    void on_pushButtonTestRemove_clicked();
    void on_pushButtonProjectClear_clicked();
    void on_tableWidgetTests_itemSelectionChanged();
    void tableEdited(bool needRedraw = false);
    void projectsTreeItemExpanded(QTreeWidgetItem* item);
    void projectsTreeItemCollapsed(QTreeWidgetItem* item);
    void openFromTree(QTreeWidgetItem* item);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Workspace: preferences, project files, prompts.
    void loadSettings();
    void saveSettings();
    void restoreLastProject();
    void removeAutosaveCopy();
    void showCannotOpen();
    void showNotRegularFile();
    void showDamaged();
    bool saveProject(const QString& fileName);
    // Shows the box a failed save calls for; true when the project was saved.
    bool reportSave(ProjectFile::SaveResult result);
    // Asks for a name and, once the project is written there, makes it the project's file.
    void saveUnderNewName();
    bool loadProject(const QString& fileName);
    QMessageBox::StandardButton askSaveChanges(bool exiting);
    QMessageBox::StandardButton saveIfConfirmed(QMessageBox::StandardButton answer);
    QString projectTitle() const;
    QString projectFileTitle() const;
    bool ask(const QString& text);

    // Tests list.
    void refillTestsList();
    void fillTestRow(int row);
    static bool testHasSignal(const Test& test);
    static bool testHasResults(const Test& test);
    int nextNewTestNumber() const;
    void showActiveTest();
    void resetResults(int testIndex);
    void addTest();
    void copySelectedTest();
    void removeSelectedTest();
    int selectedTestRow() const;
    void selectTestRow(int row);
    QByteArray newTestName() const;
    void appendLastTestRow();
    void afterSignalAdded();
    void setRunStateWidgetsEnabled(bool enabled);
    QList<QPushButton*> manageButtons() const;

    // Projects tree.
    void refreshProjectsTree();
    void rememberTreeFold(const QTreeWidgetItem* item, bool expanded);

    // Step table.
    void fillStepTable();
    void clearStepTable();
    void setupComtradeColumns();
    void fillComtradeRow(int testIndex);
    QTableView* makeStepView(int stepIndex, ManualStep* step);
    QTableView* stepView(int row) const;
    std::vector<int> selectedStepRows() const;
    void tableMainDoubleClicked(const QModelIndex& index);
    void tableMainCurrentCellChanged(int currentRow, int currentColumn, int previousRow, int previousColumn);

    QSettings settings;
    ProjectCipher cipher;
    std::unique_ptr<Ui::MainWindow> ui;
    QLabel* statusLabel;
    CustomItemDelegate* plainDelegate = nullptr;
    CustomItemDelegate* fileDelegate = nullptr;
    bool modified = false;
    bool hideSomeResults = false;
    Project project;
    QString projectFileName;
    QString lastProjectFileName;
    QThread engineThread;
    QPointer<Engine> engine;
    // Both edit the open project in place; children of the window.
    ParametersSetup* settingsDialog;
    ComtradeSetup* comtradeDialog;
    QStringList comtradeHeaderLabels;
    QTimer autosaveTimer;
    std::vector<int> columnWidths;
    QStringList testsHeaderLabels;
    bool testListChanged = false;
    std::unique_ptr<ManualModelItemDelegate> stepDelegate;

    int autosaveIntervalMs = 0;
    // The COMTRADE row is being filled: its item changes are not edits.
    bool fillingComtradeRow = false;
    bool rebuildingStepTable = false;
    bool renamingTest = false;
};
