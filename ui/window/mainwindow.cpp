/*
 * Joins the project session, the run controller, the edit history and the panels through signals,
 * and holds the rules that lie between them. An edit reported by a part ends in setModified(true),
 * which drops results that no longer hold, then lets the history record, then marks the session; a
 * finished run hands its results to the history by a signal of its own. What the rules allow
 * passes through the run lock before it is set on an action. The constructor depends on its order:
 * parts are made, then connected, then given the settings, and the last project is restored after
 * that.
 */
#include "ui/window/mainwindow.h"

#include "ui/dialogs/comtradesetup.h"
#include "engine/resultreading.h"
#include "hardware/simulatorprobe.h"
#include "record/runrecord.h"
#include "storage/workspace.h"
#include "ui/window/abouttext.h"
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/parameterssetup.h"
#include "ui/preview/previewpane.h"
#include "ui/project/projectedits.h"
#include "ui/project/projectexports.h"
#include "ui/project/projectstreepanel.h"
#include "ui/project/testobjectedit.h"
#include "ui/run/runrecordnotice.h"
#include "ui/steps/faultstepentry.h"
#include "ui/steps/steporder.h"
#include "ui/steps/stepsmodel.h"
#include "ui/steps/stepsview.h"
#include "ui/steps/steptable.h"
#include "ui/project/testslist.h"
#include "ui/window/windowstate.h"
#include "ui_mainwindow.h"

#include <QCloseEvent>
#include <QStatusBar>
#include <QCoreApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QOperatingSystemVersion>
#include <QPixmap>
#include <QScreen>

namespace {

// The two pictures of the run indicator: the active one is set when a test starts, the idle one
// when the run state returns to not running.
const char* const kIdlePixmap = ":/icons/test-idle.png";
const char* const kActivePixmap = ":/icons/test-active.png";

} // namespace

// The run controller, the history, the dialogs and the preview are given the address of the
// session's project here, once. The session must therefore be declared before them in the class:
// members are initialised in the order of declaration, whatever order this list has.
MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent),
      settings(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
               QCoreApplication::applicationName()),
      ui(std::make_unique<Ui::MainWindow>()),
      statusLabel(new QLabel(this)),
      runTimeLabel(new QLabel(this)),
      session(this),
      run(&session.project(), this),
      history(&session.project()),
      settingsDialog(new ParametersSetup(&session.project(), this)),
      comtradeDialog(new ComtradeSetup(&session.project(), this)),
      previewPane(new PreviewPane(&session.project(), this))
{
    // Besides making the widgets, setupUi connects the slots named on_object_signal by those
    // names, which is why they have no connect call here. Renaming an action in the form cuts off
    // its handler with no compile error.
    ui->setupUi(this);
    addDockWidget(Qt::RightDockWidgetArea, previewPane);
    ui->menuView->addAction(previewPane->toggleViewAction());

    statusBar()->addWidget(statusLabel, 0);
    runTimeLabel->setObjectName(QStringLiteral("labelRunTime"));
    statusBar()->addPermanentWidget(runTimeLabel);
    // Each part takes pointers to the ones made before it: the tests list needs the step table,
    // and the project edits need both. connectParts needs them all, so it comes last.
    stepTable = std::make_unique<StepTable>(ui->tableWidgetMain, &session.project());
    testsList = std::make_unique<TestsList>(ui->tableWidgetTests, ui->lineEditActiveTest, &session.project(),
                                            stepTable.get());
    projectsTree = std::make_unique<ProjectsTreePanel>(ui->projectsTreeWidget, settings, session.cipher());
    projectEdits = std::make_unique<ProjectEdits>(&session.project(), &history, testsList.get(), stepTable.get(), this);
    testObjectEdit = std::make_unique<TestObjectEdit>(&session.project(), &history);
    connectParts();

    // Written directly, as the starting state before a test is shown. Later the rules turn these
    // actions on as the active test, the selected steps or the run allow.
    for (QAction* action : {ui->actionStepComtradeEdit, ui->actionStepCopy, ui->actionStepRemove, ui->actionTestRun,
                            ui->actionTestStop, ui->actionTestReset, ui->actionExportToCSV})
        action->setEnabled(false);
    // Esc stops a run as well: Stop is enabled only while one plays.
    ui->actionTestStop->setShortcuts({ui->actionTestStop->shortcut(), QKeySequence(Qt::Key_Escape)});
    setWindowTitle(session.title());

    // The settings are read early because they give the autosave interval used when the timer
    // starts and the file name that is restored further down.
    const QString lastProjectFileName = loadSettings();
    restoreWindowState();
    const QString headerStyle = WindowState::headerStyleSheet(QOperatingSystemVersion::current());
    if (!headerStyle.isEmpty()) {
        for (QHeaderView* header : {ui->tableWidgetMain->header(), ui->tableWidgetTests->horizontalHeader()})
            header->setStyleSheet(headerStyle);
    }

    // A timeout is delivered by the event loop, which cannot come in between these two lines, so
    // starting before connecting loses no tick.
    autosaveTimer.start();
    connect(&autosaveTimer, &QTimer::timeout, this, &MainWindow::autosave);
    run.startEngine();

    // After a return from the autosave copy the settings are written at once, so the file name the
    // session now holds is the one they keep.
    if (session.restore(lastProjectFileName) == ProjectSession::Restored::FromAutosaveCopy)
        saveSettings();
    testsList->refill();
    stepTable->reset();
    history.restart();

    const Project& project = session.project();
    // Two separate conditions: a project can hold tests while none of them is active. The field is
    // then enabled but has no name put into it.
    if (!project.tests.empty())
        ui->lineEditActiveTest->setEnabled(true);
    if (const Test* active = project.activeTest())
        ui->lineEditActiveTest->setText(QString::fromUtf8(active->name));
    projectsTree->refresh();
    ui->tableWidgetTests->setFocus();
    // The rows of the tests list stand in the order of project.tests, so the index of the active
    // test is also its row. Selecting it comes last, when the receivers of the selection are
    // connected and filled.
    if (project.activeTest())
        ui->tableWidgetTests->selectRow(project.activeTestIndex);
}

// Covers a window destroyed without being closed; after an ordinary close, both calls come a
// second time. They stand in the destructor's body so that the timer and the engine are stopped
// while the parts connected to them still exist.
MainWindow::~MainWindow()
{
    autosaveTimer.stop();
    run.shutDown();
}

// Slots on one signal run in the order they were connected, so moving a line here can change
// behaviour. For example, an edit in the step table first passes through setModified, which may
// drop results, and after that the preview hears of it.
void MainWindow::connectParts()
{
    connect(&session, &ProjectSession::titleChanged, this, &QWidget::setWindowTitle);
    connect(&session, &ProjectSession::modifiedSet, this, &MainWindow::applyModified);

    connect(&run, &RunController::statusTextChanged, statusLabel, &QLabel::setText);
    connect(&run, &RunController::runTimeChanged, runTimeLabel, &QLabel::setText);
    // Run and Stop are not connected to setEnabled directly: what the controller allows goes
    // through the same lock as the edit actions.
    connect(&run, &RunController::runEnabledChanged, this,
            [this](bool enabled) { setEnabledByRule(ui->actionTestRun, enabled); });
    connect(&run, &RunController::stopEnabledChanged, this,
            [this](bool enabled) { setEnabledByRule(ui->actionTestStop, enabled); });
    connect(&run, &RunController::runStateChanged, this, &MainWindow::applyRunState);
    // A run is not an edit: the history takes its results before the window shows them.
    connect(&run, &RunController::resultsKept, &history, &EditHistory::keepRun);
    connect(&run, &RunController::testStarted, this, [this] {
        // A record the status line names belongs to an earlier run.
        statusBar()->clearMessage();
        ui->labelTestInProrgess->setPixmap(QPixmap(QString::fromLatin1(kActivePixmap)));
        ui->progressBarTest->setValue(0);
        ui->toolBarTestExec->setFocus();
    });
    connect(&run, &RunController::testProgress, ui->progressBarTest,
            [this](int, int percentageComplete) { ui->progressBarTest->setValue(percentageComplete); });
    // The step being played is highlighted as it begins; within it, the user may select another.
    connect(&run, &RunController::stepPlaying, stepTable.get(), &StepTable::selectRow);
    connect(&run, &RunController::stepStored, stepTable.get(), &StepTable::stepStored);
    connect(&run, &RunController::runFinished, this, &MainWindow::keepRunRecord);
    // The notice waits for the keeper's own signal instead of the end of the run, so it can tell
    // what was kept.
    connect(&runRecords, &RunRecordKeeper::kept, this,
            [this](const RunRecord::Kept& kept) { RunRecordNotice::show(this, statusBar(), kept); });
    connect(&run, &RunController::testError, this, [this](const QString& message, const QString& details) {
        Dialogs::instance().critical(this, tr("Ошибка в тесте"), message, details);
    });

    connect(testsList.get(), &TestsList::modified, this, [this] { setModified(true); });
    connect(testsList.get(), &TestsList::testSelected, this, &MainWindow::applyTestActions);
    // A project just opened or made can be exported without an edit first.
    connect(testsList.get(), &TestsList::refilled, this, &MainWindow::updateExportAction);
    connect(stepTable.get(), &StepTable::edited, this, [this] {
        // A step added, moved or removed is an edit named already, marked by its owner once whole.
        if (history.editing())
            return;
        // The name covers what is recorded while this object lives. setModified, which calls
        // history.record(), must therefore stay inside its scope.
        const EditHistory::Named edit(history, tr("изменение значения"));
        setModified(true);
    });
    // Copy and Remove are also set by applyTestActions when a test is selected. Whichever of the
    // two signals comes last decides what shows.
    connect(stepTable.get(), &StepTable::selectionChanged, this, [this](bool hasSelection) {
        setEnabledByRule(ui->actionStepRemove, hasSelection);
        setEnabledByRule(ui->actionStepCopy, hasSelection);
        applyStepOrderActions();
    });
    // The history asks for the selected rows through this function, so it needs no knowledge of
    // the step table. Rows come back the same way round in showRestoredEdit, which selects them
    // again.
    history.setSelectionSource([this] { return stepTable->selectedRows(); });
    connect(ui->actionEditUndo, &QAction::triggered, &history, &EditHistory::undo);
    connect(ui->actionEditRedo, &QAction::triggered, &history, &EditHistory::redo);
    connect(&history, &EditHistory::restored, this, &MainWindow::showRestoredEdit);
    connect(testsList.get(), &TestsList::testSelected, &history, &EditHistory::activeTestChanged);
    connect(history.stack(), &QUndoStack::canUndoChanged, this, &MainWindow::applyHistory);
    connect(history.stack(), &QUndoStack::canRedoChanged, this, &MainWindow::applyHistory);
    connect(history.stack(), &QUndoStack::undoTextChanged, this, &MainWindow::applyHistory);
    connect(history.stack(), &QUndoStack::redoTextChanged, this, &MainWindow::applyHistory);
    connect(projectsTree.get(), &ProjectsTreePanel::testActivated, this, &MainWindow::openFromTree);
    // «Панель проекта» is the projects panel beside the tests; the toolbars have switches of their own.
    for (const auto& [action, panel] : {std::pair<QAction*, QWidget*>(ui->actionViewMainToolBar, ui->projectsTreeWidget),
                                        std::pair<QAction*, QWidget*>(ui->actionViewProjectToolBar, ui->mainToolBar),
                                        std::pair<QAction*, QWidget*>(ui->actionViewToolBarTestEdit, ui->toolBarTestEdit),
                                        std::pair<QAction*, QWidget*>(ui->actionViewToolBarTestExec, ui->toolBarTestExec)})
        connect(action, &QAction::triggered, panel, &QWidget::setVisible);
    connectEdits();

    // Both connections act before the project is exchanged: the preview lets go of its test first,
    // then an editor still open stores its value while the old project is in place.
    connect(&session, &ProjectSession::aboutToReplaceProject, previewPane, &PreviewPane::forgetShownTest);
    connect(&session, &ProjectSession::aboutToReplaceProject, stepTable.get(), &StepTable::commitEdit);
    connect(testsList.get(), &TestsList::testSelected, previewPane, &PreviewPane::showActiveTest);
    connect(testsList.get(), &TestsList::modified, previewPane, &PreviewPane::testEdited);
    connect(stepTable.get(), &StepTable::edited, previewPane, &PreviewPane::testEdited);
    connect(stepTable.get(), &StepTable::currentStepChanged, previewPane, &PreviewPane::showStep);
    connect(&run, &RunController::runStateChanged, previewPane, &PreviewPane::setRunning);
}

// The tables pair a control with a method without arguments, so the checked flag that triggered
// and clicked carry is dropped. A new edit needs one more line in the table and no slot in this
// window.
void MainWindow::connectEdits()
{
    // The menus' actions and the buttons beside the tests list make the same edits.
    const std::pair<QAction*, void (ProjectEdits::*)()> actions[] = {
        {ui->actionTestAdd, &ProjectEdits::addTest},
        {ui->actionTestCopy, &ProjectEdits::copyTest},
        {ui->actionTestRemove, &ProjectEdits::removeSelectedTest},
        {ui->actionTestClear, &ProjectEdits::clearActiveTest},
        {ui->actionTestReset, &ProjectEdits::resetActiveResults},
        {ui->actionStepManualAdd, &ProjectEdits::addManualStep},
        {ui->actionStepComtradeAdd, &ProjectEdits::addComtradeSignal},
        {ui->actionStepCopy, &ProjectEdits::copySteps},
        {ui->actionStepRemove, &ProjectEdits::removeSteps},
        {ui->actionStepInsert, &ProjectEdits::insertStep},
        {ui->actionStepUp, &ProjectEdits::moveStepsUp},
        {ui->actionStepDown, &ProjectEdits::moveStepsDown},
        {ui->actionStepFault, &ProjectEdits::enterFault},
    };
    for (const auto& [action, edit] : actions)
        connect(action, &QAction::triggered, projectEdits.get(), edit);
    // «Задать КЗ…» beside the step, in the menu and the step table's own.
    ui->tableWidgetMain->addAction(ui->actionStepFault);
    // With this policy Qt builds the context menu from the widget's own list of actions, so the
    // addAction call above is what puts the entry there.
    ui->tableWidgetMain->setContextMenuPolicy(Qt::ActionsContextMenu);
    const std::pair<QPushButton*, void (ProjectEdits::*)()> buttons[] = {
        {ui->pushButtonTestAdd, &ProjectEdits::addTest},
        {ui->pushButtonTestCopy, &ProjectEdits::copyTest},
        {ui->pushButtonTestRemove, &ProjectEdits::removeSelectedTest},
        {ui->pushButtonProjectClear, &ProjectEdits::removeAllTests},
    };
    for (const auto& [button, edit] : buttons)
        connect(button, &QPushButton::clicked, projectEdits.get(), edit);
    connect(projectEdits.get(), &ProjectEdits::signalAdded, &run, &RunController::signalAdded);
}

// --- frame ---

void MainWindow::setModified(bool m)
{
    // What a run writes is its results, not an edit to undo. An edit leaves the results that
    // depend on what it changed before the history keeps it.
    if (m && !runLock.isRunning()) {
        dropResultsThatNoLongerHold(true);
        history.record();
    }
    // Reached directly when m is false or a run is playing. Results arriving during a run thus
    // still mark the project as changed, without an undo step being recorded here.
    session.setModified(m);
}

// Returns true when results were taken out; the list, the selection and the preview are then
// brought up to date. When all of them still hold, it returns false and leaves the views alone.
// byEdit tells who informs the history: with true the caller records right after this call, with
// false it is told here.
bool MainWindow::dropResultsThatNoLongerHold(bool byEdit)
{
    if (!session.project().keepResultsThatHold(resultContextReadWith(run.config().blockStateIgnoreTime)))
        return false;
    // Results that a rewritten recording left are no edit to undo: the history takes the
    // project as it is before the list, rebuilt, can report a change.
    if (!byEdit)
        history.resultsLeft();
    testsList->refill();
    testsList->processSelection();
    previewPane->testEdited();
    return true;
}

// The call that drops results stands last in the condition because it acts as well as answers: it
// must not happen during a run or inside an edit. The session is marked directly, not through
// setModified, since the history has been told already and there is no edit to record.
void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // A recording may have been rewritten while the user was in another program: its results go
    // as the window is back, not as the next edit is made.
    // A dialog of an edit that closes gives the activation back too: that edit is still to be
    // kept, with what it leaves.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !run.isRunning() && !history.editing()
        && dropResultsThatNoLongerHold(false))
        session.setModified(true);
}

// Reads both states and both texts anew, so it does not matter which of the stack's four signals
// led here or how many of them one undo sends.
void MainWindow::applyHistory()
{
    setEnabledByRule(ui->actionEditUndo, history.stack()->canUndo());
    setEnabledByRule(ui->actionEditRedo, history.stack()->canRedo());
    ui->actionEditUndo->setText(history.undoText());
    ui->actionEditRedo->setText(history.redoText());
}

// The list and the active test are shown first, because the rows to select belong to the restored
// steps. The session is marked directly: through setModified, the undo would itself be recorded as
// a new edit.
void MainWindow::showRestoredEdit(const std::vector<int>& selectedSteps)
{
    testsList->refill();
    testsList->processSelection();
    stepTable->selectRows(selectedSteps);
    session.setModified(true);
}

void MainWindow::applyModified(bool modified)
{
    setEnabledByRule(ui->actionProjectSave, modified);
    updateExportAction();
}

void MainWindow::updateExportAction()
{
    setEnabledByRule(ui->actionExportToCSV, session.exportable());
}

// QAction and QWidget share no setEnabled, but both have the "enabled" property, so one method can
// serve either. The lock is given the object's name, which makes the names in the form part of the
// rule.
void MainWindow::setEnabledByRule(QObject* object, bool enabled)
{
    object->setProperty("enabled", runLock.shown(object->objectName(), enabled));
}

void MainWindow::applyRunState(bool running)
{
    if (running) {
        // A name being typed is taken now; the field is disabled before the focus can move to
        // it, since losing the focus renames the test.
        if (ui->lineEditActiveTest->hasFocus())
            ui->lineEditActiveTest->clearFocus();
    }
    runLock.apply(RunLock::refusedIn(*this), running);
    ui->progressBarTest->setValue(0);
    // The start of a run ends here; what follows puts the window back after one.
    if (running)
        return;
    ui->labelTestInProrgess->setPixmap(QPixmap(QString::fromLatin1(kIdlePixmap)));
    ui->tableWidgetMain->setFocus();
    // The results of the run show in the rebuilt list and step table.
    testsList->refill();
    if (closeAfterRun) {
        closeAfterRun = false;
        // The close is queued so that the remaining receivers of this signal, such as the preview,
        // learn that the run is over before closeEvent asks its question and shuts the engine
        // down. The flag is cleared beforehand, so a close refused there is not repeated after the
        // next run.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
}

// What a test offers follows from the active test alone. The order actions depend on the selected
// steps too, so they are worked out in a method of their own, which also runs at each change of
// that selection.
void MainWindow::applyTestActions()
{
    const TestsList::Actions actions = TestsList::actionsFor(session.project().activeTest());
    setEnabledByRule(ui->actionTestReset, true);
    setEnabledByRule(ui->actionStepManualAdd, actions.stepManualAdd);
    setEnabledByRule(ui->actionStepCopy, actions.stepCopyRemove);
    setEnabledByRule(ui->actionStepRemove, actions.stepCopyRemove);
    setEnabledByRule(ui->actionStepComtradeAdd, actions.comtradeAdd);
    setEnabledByRule(ui->actionStepComtradeEdit, actions.comtradeEdit);
    applyStepOrderActions();
}

void MainWindow::applyStepOrderActions()
{
    const StepOrder::Offered offered = StepOrder::offered(session.project().activeTest(), stepTable->selectedRows());
    setEnabledByRule(ui->actionStepInsert, offered.insertAbove);
    setEnabledByRule(ui->actionStepUp, offered.moveUp);
    setEnabledByRule(ui->actionStepDown, offered.moveDown);
    setEnabledByRule(ui->actionStepFault, FaultStepEntry::offered(session.project(), stepTable->selectedRows()));
}

// The index comes from the run, not from the active test, which need not be the one that was
// played.
void MainWindow::keepRunRecord(int testIndex, const QDateTime& start)
{
    runRecords.keep(RunRecord::jobFor(session.project(), testIndex, session.fileName(), start));
}

void MainWindow::on_actionTestStop_triggered()
{
    // No question first: while it waited for an answer, the signals would go on playing into
    // the device.
    run.requestStop();
}

void MainWindow::on_actionRefreshHardware_triggered()
{
    run.refreshHardware();
}

// Goes through closeEvent, so leaving by the menu stops a run and asks about unsaved changes just
// as closing the window does.
void MainWindow::on_actionExit_triggered()
{
    close();
}

void MainWindow::on_actionViewAllToolbars_triggered()
{
    for (QWidget* panel : std::initializer_list<QWidget*>{ui->mainToolBar, ui->projectsTreeWidget, ui->toolBarTestEdit,
                                                          ui->toolBarTestExec})
        panel->show();
    // setChecked does not emit triggered, the signal the panels are connected to. Showing a panel
    // and setting its check mark are therefore two separate steps, and the buttons beside the
    // tests list need the direct call below.
    for (QAction* action : {ui->actionViewMainToolBar, ui->actionViewProjectToolBar, ui->actionViewToolBarManageTests,
                            ui->actionViewToolBarTestEdit, ui->actionViewToolBarTestExec})
        action->setChecked(true);
    on_actionViewToolBarManageTests_triggered(true);
}

// There is no toolbar behind this switch: it shows or hides the four buttons beside the tests list
// one by one.
void MainWindow::on_actionViewToolBarManageTests_triggered(bool checked)
{
    for (QPushButton* button :
         {ui->pushButtonTestAdd, ui->pushButtonTestCopy, ui->pushButtonTestRemove, ui->pushButtonProjectClear})
        button->setVisible(checked);
}

void MainWindow::on_actionHelp_triggered()
{
    Dialogs::instance().information(this, tr("Помощь"), tr("Инструкция находится в разработке"));
}

void MainWindow::on_actionAbout_triggered()
{
    Dialogs::instance().about(this, tr("О программе"), AboutText::text());
}

// --- workspace ---

QString MainWindow::loadSettings()
{
    const Workspace::Preferences preferences = Workspace::load(settings, stepTable->columnWidths().values());
    Workspace::setMaxVisibleBlockStates(preferences.maxVisibleBlockStates);
    // One ignore time goes to the run, the session and the history, and the three must agree:
    // dropResultsThatNoLongerHold reads it back from the run's configuration to judge results. A
    // new way to change it has to update them together.
    run.setBlockStateIgnoreTime(preferences.blockStateIgnoreTime);
    session.setResultDebounce(preferences.blockStateIgnoreTime);
    history.setResultDebounce(preferences.blockStateIgnoreTime);
    autosaveTimer.setInterval(preferences.autosaveIntervalMs);
    previewPane->restoreVisibility(settings);
    // The file is named but not opened yet: the window still has to be placed and the engine
    // started.
    return preferences.lastProjectFileName;
}

void MainWindow::saveSettings()
{
    Workspace::save(settings, session.fileName(), stepTable->columnWidths().values());
    previewPane->saveVisibility(settings);
}

void MainWindow::restoreWindowState()
{
    const WindowState::Saved saved = WindowState::load(settings);
    // restoreGeometry returns false for data it cannot use, so damaged settings are treated like a
    // first start instead of leaving the window half restored.
    if (saved.empty() || !restoreGeometry(saved.geometry)) {
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        setGeometry(WindowState::firstStartGeometry(available));
        // The splitters share out the window's first size once it is shown and laid out; the
        // tests list shows a few tests, not only the first four.
        QTimer::singleShot(0, this, [this, available] {
            ui->splitter_2->setSizes(WindowState::firstStartProjectsSplit(ui->splitter_2->width()));
            const int listRows = WindowState::kFirstStartTestRows * ui->tableWidgetTests->verticalHeader()->defaultSectionSize();
            // The panel's height less the table's viewport is what surrounds the rows, and the
            // height of the wanted rows is added to that. With a panel of 300, a viewport of 180
            // and rows needing 200, it comes to 300 - 180 + 200 = 320. This needs real sizes,
            // hence the wait for the layout.
            const int testsPanel = ui->widget_2->height() - ui->tableWidgetTests->viewport()->height() + listRows;
            ui->splitter->setSizes(WindowState::firstStartStepsSplit(
                ui->splitter->height(), WindowState::keepsTestsRoom(available.height()) ? testsPanel : 0));
        });
        return;
    }
    // Qt finds toolbars and docks in the saved state by their object names, so one that is renamed
    // loses its saved place.
    restoreState(saved.toolbars);
    ui->splitter_2->restoreState(saved.projectsSplitter);
    ui->splitter->restoreState(saved.stepsSplitter);
    ui->projectsTreeWidget->setHidden(saved.projectsPanelHidden);
    // isHidden is asked, not isVisible: the window itself is not shown yet, and isVisible would be
    // false for all of its children. Setting the check marks emits no triggered, so the panels
    // stay as restored.
    ui->actionViewMainToolBar->setChecked(!ui->projectsTreeWidget->isHidden());
    ui->actionViewProjectToolBar->setChecked(!ui->mainToolBar->isHidden());
    ui->actionViewToolBarTestEdit->setChecked(!ui->toolBarTestEdit->isHidden());
    ui->actionViewToolBarTestExec->setChecked(!ui->toolBarTestExec->isHidden());
}

void MainWindow::saveWindowState()
{
    // The order counts: geometry, toolbars, projects splitter, steps splitter, hidden panel. The
    // first four are all byte arrays, so two of them swapped would still compile and be restored
    // into the wrong place.
    WindowState::save(settings, {saveGeometry(), saveState(), ui->splitter_2->saveState(), ui->splitter->saveState(),
                                 ui->projectsTreeWidget->isHidden()});
}

void MainWindow::autosave()
{
    // While a run plays, its results arrive step by step: the copy waits for the tick after the
    // run.
    if (!run.isEngineRunning())
        session.autosave();
}

void MainWindow::on_actionProjectCreate_triggered()
{
    // Nothing has been touched up to here, so a creation that does not go through leaves the
    // window as it was. Afterwards the history restarts last, once the list and the run have moved
    // on from the old project.
    if (!session.createNew())
        return;
    setEnabledByRule(ui->actionStepManualAdd, true);
    setEnabledByRule(ui->actionStepComtradeAdd, true);
    testsList->refill();
    ui->tableWidgetTests->clearSelection();
    ui->lineEditActiveTest->clear();
    run.projectReplaced();
    history.restart();
}

void MainWindow::on_actionProjectOpen_triggered()
{
    const ProjectSession::Outcome outcome = session.open();
    if (outcome == ProjectSession::Outcome::Done)
        testsList->forgetChanges();
    showOpenedProject(outcome);
}

// Shared by the menu and the projects tree. Done alone goes on to show the project and returns
// true, which tells openFromTree that it may select a test; an outcome that is neither Done nor
// Failed changes nothing here.
bool MainWindow::showOpenedProject(ProjectSession::Outcome outcome)
{
    // A project that could not be opened stays; so does its step table.
    if (outcome == ProjectSession::Outcome::Failed)
        stepTable->reset();
    if (outcome != ProjectSession::Outcome::Done)
        return false;
    saveSettings();
    testsList->refill();
    run.projectReplaced();
    history.restart();
    return true;
}

void MainWindow::openFromTree(const QString& fileName, int testIndex)
{
    // The question comes before the file is touched, and a refusal leaves even the tree as it is.
    // Past this point the tree is refreshed whether or not the project opened.
    if (!session.confirmReplace())
        return;
    if (!fileName.isEmpty() && showOpenedProject(session.openFile(fileName))) {
        ui->tableWidgetTests->setFocus();
        // The index comes from the tree, so it is checked against the project actually read: 3 in
        // a project of three tests selects nothing. The size is cast to int because in an unsigned
        // comparison -1 would become a huge number.
        if (testIndex >= 0 && testIndex < static_cast<int>(session.project().tests.size()))
            ui->tableWidgetTests->selectRow(testIndex);
        // Filling the list and selecting a row may have reported changes; a project just read from
        // its file starts without the mark.
        setModified(false);
    }
    projectsTree->refresh();
}

void MainWindow::on_actionProjectSave_triggered()
{
    session.save();
    projectsTree->refresh();
}

void MainWindow::on_actionProjectSaveAs_triggered()
{
    session.saveAs();
    projectsTree->refresh();
}

void MainWindow::on_actionTreeDirImport_triggered()
{
    projectsTree->chooseFolder();
}

void MainWindow::on_actionExportToCSV_triggered()
{
    ProjectExports::exportCsv(this, session.project(), session.fileName());
}

void MainWindow::on_actionProtocolReport_triggered()
{
    BenchDescription bench{run.crateSerial(), run.masterSerial(), run.slaveSerial(), false};
    // With an empty crate serial the && stops before the probe, so the configured host and port
    // are not contacted and the bench counts as not simulated.
    bench.simulated = !bench.crateSerial.isEmpty() && SimulatorProbe::answers(run.config().serverHost, run.config().serverPort);
    ProjectExports::saveReport(this, session.project(), session.fileName(), bench);
}

void MainWindow::on_actionProjectSetup_triggered()
{
    // The dialog writes into the project as it is used: the edit begins before it shows.
    const EditHistory::Named edit(history, tr("параметры проекта"));
    // Accepting the dialog without a change leaves here as well, so it records no undo step and
    // marks nothing.
    if (settingsDialog->exec() != QDialog::Accepted || !settingsDialog->changed())
        return;
    session.settingsChanged();
    // What the settings changed leaves the results made with them, in every test.
    setModified(true);
}

void MainWindow::on_actionTestObject_triggered()
{
    testObjectEdit->edit(this, [this] { setModified(true); });
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // A run in progress is stopped first: the question about unsaved changes comes once its
    // results are in and marked.
    if (run.isRunning()) {
        // The flag is set before the stop is requested, so a run that ends at once already finds
        // it. applyRunState then calls close again, and that second pass gets beyond this block.
        closeAfterRun = true;
        run.requestStop();
        event->ignore();
        return;
    }
    if (!session.mayClose()) {
        event->ignore();
        return;
    }
    // From here the closing is settled. The timer and the engine stop before anything is saved,
    // and the layout is read while the window still has it.
    autosaveTimer.stop();
    run.shutDown();
    saveSettings();
    saveWindowState();
    event->accept();
}

// --- tests and steps ---

void MainWindow::on_actionTestRun_triggered()
{
    const RunController::Start start = run.startFor(session.project().activeTest());
    if (start == RunController::Start::Nothing)
        return;
    // The question is asked just for a start that would overwrite results; other starts pass by
    // it, as && does not evaluate its right side.
    if (start == RunController::Start::Overwriting && !ProjectEdits::ask(this, tr("Результаты теста будут перезаписаны. Продолжить?")))
        return;
    // Comes before the start, while the lock does not count a run yet: results that no longer hold
    // are dropped and the state is recorded ahead of the run. After the start, the same call would
    // skip both.
    setModified(true);
    run.start();
}

void MainWindow::on_actionStepComtradeEdit_triggered()
{
    Project& project = session.project();
    Test* active = project.activeTest();
    if (active && active->type() == TestType::Comtrade && !active->comtrade()->fileName.isEmpty()) {
        const EditHistory::Named edit(history, tr("параметры сигнала из COMTRADE"));
        // A copy, not a reference: the dialog writes into this same recording while it is open,
        // and takeRecordingChoice needs the file and channels from before to put the test back.
        const ComtradeSignal before = *active->comtrade();
        comtradeDialog->setTest(project.activeTestIndex);
        // False for a cancelled dialog and also for one accepted without a change; isModified is
        // asked only after acceptance.
        const bool accepted = comtradeDialog->exec() == QDialog::Accepted && comtradeDialog->isModified();
        // The choice is kept whichever button ended the dialog; only an accepted change marks the project.
        if (stepTable->takeRecordingChoice(before))
            testsList->resetResults(project.activeTestIndex);
        if (accepted)
            setModified(true);
        // Told in either case, because a choice made in a cancelled dialog is kept too and the
        // preview has to show it.
        previewPane->testEdited();
    }
    ui->tableWidgetMain->setFocus();
}

// This changes how results are displayed, not the project, so neither the history nor the modified
// mark is involved.
void MainWindow::on_actionHideSomeResults_triggered(bool checked)
{
    stepTable->setResultsShortened(checked);
}
