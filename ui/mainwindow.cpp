/*
 * Runs the main window: it holds one project, shows its tests in a list and the active test's
 * steps in a table, and has an engine play the active test on a second thread. Selecting a row of
 * the list makes that test active and rebuilds the step table, and many edits end in that same
 * path. The step views hold pointers into the project, so the step table is cleared before steps
 * are removed or the project is replaced. The engine reports back through queued signals. A
 * modified flag drives the star in the title, the question about saving and the autosave copy.
 */
#include "ui/mainwindow.h"

#include "buildconfig.h"
#include "comtrade/comtradesetup.h"
#include "storage/autosavecopy.h"
#include "storage/csvexport.h"
#include "storage/projectfile.h"
#include "storage/projectstree.h"
#include "storage/workspace.h"
#include "ui/customitemdelegate.h"
#include "ui/dialogs.h"
#include "ui/manualmodel.h"
#include "ui/manualmodelitemdelegate.h"
#include "ui/parameterssetup.h"
#include "ui/resultstext.h"
#include "ui_mainwindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QMetaObject>
#include <QOperatingSystemVersion>
#include <QPixmap>
#include <QScopedValueRollback>
#include <QTableView>
#include <QTableWidgetItem>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <algorithm>
#include <optional>
#include <set>

namespace {

constexpr int kModeColumnWidth = 250;
constexpr int kFirstFillColumnWidth = 64;
constexpr int kMaxNewTestNumber = 1000;

const char* const kIdlePixmap = ":/icons/test-idle.png";
const char* const kActivePixmap = ":/icons/test-active.png";
const char* const kStepViewStyleSheet = "QTableView {margin: 2px; border: 0px;}";
const char* const kWindows10HeaderStyleSheet =
    "QHeaderView::section{border-top: 0px solid #D8D8D8;border-left: 0px solid #D8D8D8;"
    "border-right: 1px solid #D8D8D8;border-bottom: 1px solid #D8D8D8;background-color: white;"
    "padding: 4px;}QTableCornerButton::section{border-top: 0px solid #D8D8D8;"
    "border-left: 0px solid #D8D8D8;border-right: 1px solid #D8D8D8;"
    "border-bottom: 1px solid #D8D8D8;background-color: white;}";

const char* const kTreeFolderIcon = ":/icons/folder.png";
const char* const kTreeProjectIcon = ":/icons/tree-project.png";
const char* const kTreeTestIcon = ":/icons/tree-test.png";

const char* const kTreeRootDirKey = "ProjectsTreeRootDir";
const char* const kTreeStateGroup = "TreeState";

// Tree items are told apart by the number of their columns; the extra ones stay hidden.
constexpr int kTreeProjectColumns = 2;
constexpr int kTreeTestColumns = 3;

// The full key, not a group entered on the store: unfolding an item while the tree is being
// restored writes into the store from inside the restoring.
QString treeStateKey(const QString& uuid)
{
    return QString::fromLatin1(kTreeStateGroup) + QLatin1Char('/') + uuid;
}

// Columns of the step table that keep the width of their contents at the first fill.
bool keepsContentsWidth(int column)
{
    return column == ManualModel::ColumnNumber
           || (column >= ManualModel::ColumnChange && column <= ManualModel::ColumnTimes);
}

// Callers hand the item to a table with setItem, and the table then owns and deletes it.
QTableWidgetItem* readOnlyItem(const QString& text, bool centred)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    if (centred)
        item->setTextAlignment(Qt::AlignCenter);
    return item;
}

} // namespace

// The engine and both dialogs receive the address of project, so another project is always put
// into this same object by assignment or loading. The organisation and application names have to
// be set before the window is built, because they choose the INI file that holds the settings.
MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent),
      settings(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
               QCoreApplication::applicationName()),
      cipher(BuildConfig::kProjectKey),
      ui(std::make_unique<Ui::MainWindow>()),
      statusLabel(new QLabel(this)),
      project(tr("Новый проект").toUtf8()),
      engine(new Engine(&project)),
      settingsDialog(new ParametersSetup(&project, this)),
      comtradeDialog(new ComtradeSetup(&project, this)),
      columnWidths(Workspace::kColumnCount, 0)
{
    comtradeHeaderLabels << tr("№") << tr("Файл") << tr("Время (с)") << tr("БК");
    testsHeaderLabels << tr(" № ") << tr("Наименование теста") << tr("Режим") << tr("Таблица тестирования")
                      << tr("Результаты тестирования");

    ui->setupUi(this);

    statusBar()->addWidget(statusLabel, 0);
    stepDelegate = std::make_unique<ManualModelItemDelegate>();
    plainDelegate = new CustomItemDelegate(ui->tableWidgetMain);
    fileDelegate = new CustomItemDelegate(ui->tableWidgetMain);
    fileDelegate->setFileMode(QStringLiteral("."), tr("Открыть файл данных"), tr("COMTRADE (*.cfg)"));

    ui->projectsTreeWidget->header()->hide();
    connect(ui->tableWidgetMain, &QTableWidget::doubleClicked, this, &MainWindow::tableMainDoubleClicked);
    connect(ui->projectsTreeWidget, &QTreeWidget::itemActivated, this, &MainWindow::openFromTree);
    connect(ui->projectsTreeWidget, &QTreeWidget::itemExpanded, this, &MainWindow::projectsTreeItemExpanded);
    connect(ui->projectsTreeWidget, &QTreeWidget::itemCollapsed, this, &MainWindow::projectsTreeItemCollapsed);

    ui->lineEditActiveTest->setEnabled(false);
    for (QAction* action : {ui->actionStepComtradeEdit, ui->actionStepCopy, ui->actionStepRemove, ui->actionTestRun,
                            ui->actionTestStop, ui->actionTestReset, ui->actionExportToCSV})
        action->setEnabled(false);

    setWindowTitle(projectTitle());

    QTableWidget* table = ui->tableWidgetMain;
    table->verticalHeader()->hide();
    table->horizontalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setAlternatingRowColors(true);
    // Comes before the timer is set up, the last project is restored and the steps are shown,
    // since those use the interval, the file name and the column widths handled here.
    loadSettings();
    QTableWidget* tests = ui->tableWidgetTests;
    tests->setColumnCount(testsHeaderLabels.size());
    tests->setHorizontalHeaderLabels(testsHeaderLabels);
    tests->resizeColumnsToContents();
    tests->verticalHeader()->hide();
    tests->setSelectionMode(QAbstractItemView::SingleSelection);
    tests->setSelectionBehavior(QAbstractItemView::SelectRows);
    tests->setAlternatingRowColors(true);
    tests->horizontalHeader()->setSectionsClickable(false);
    // Follows resizeColumnsToContents, which would otherwise fit the column to its header, the
    // list being empty at this point.
    tests->setColumnWidth(2, kModeColumnWidth);

    const QOperatingSystemVersion system = QOperatingSystemVersion::current();
    if (system.type() == QOperatingSystemVersion::Windows && system.majorVersion() == 10) {
        table->horizontalHeader()->setStyleSheet(QString::fromLatin1(kWindows10HeaderStyleSheet));
        tests->horizontalHeader()->setStyleSheet(QString::fromLatin1(kWindows10HeaderStyleSheet));
    }

    autosaveTimer.setInterval(autosaveIntervalMs);
    autosaveTimer.start();
    connect(&autosaveTimer, &QTimer::timeout, this, &MainWindow::autosave);

    // The engine is created without a parent, because an object with a parent cannot move to
    // another thread; its deletion is tied to the end of the thread instead. The connections below
    // are queued, so the handlers run in this thread and may touch widgets.
    engine->moveToThread(&engineThread);
    connect(&engineThread, &QThread::finished, engine.data(), &QObject::deleteLater);
    connect(engine.data(), &Engine::readyCrate, this, &MainWindow::readyCrate, Qt::QueuedConnection);
    connect(engine.data(), &Engine::testStarted, this, &MainWindow::testStarted, Qt::QueuedConnection);
    connect(engine.data(), &Engine::testProgress, this, &MainWindow::testProgress, Qt::QueuedConnection);
    connect(engine.data(), &Engine::testError, this, &MainWindow::testError, Qt::QueuedConnection);
    engineThread.start(QThread::InheritPriority);
    // Runs in the engine's thread once its event loop is up. The answer comes through readyCrate,
    // which has to wait until this thread handles events again.
    QMetaObject::invokeMethod(engine.data(), "refreshHardware", Qt::QueuedConnection);

    restoreLastProject();
    refillTestsList();
    // refillTestsList may already have filled the step table by selecting the active test.
    // fillStepTable inserts rows and columns without removing old ones, so the table is emptied
    // first.
    clearStepTable();
    fillStepTable();
    // Connected after the first fill, so that building the table at start-up does not move the
    // focus.
    connect(table, &QTableWidget::currentCellChanged, this, &MainWindow::tableMainCurrentCellChanged);

    const Test* active = project.activeTest();
    if (!project.tests.empty())
        ui->lineEditActiveTest->setEnabled(true);
    if (active)
        ui->lineEditActiveTest->setText(QString::fromUtf8(active->name));
    refreshProjectsTree();
    tests->setFocus();
    if (active)
        tests->selectRow(project.activeTestIndex);
    table->setAutoScroll(false);
}

MainWindow::~MainWindow()
{
    // A window destroyed without closeEvent still has its thread running here; after an ordinary
    // close the block below is skipped. The engine is stopped first, since quit only ends the
    // event loop and does not interrupt work in progress.
    autosaveTimer.stop();
    if (engineThread.isRunning()) {
        if (engine)
            engine->stopAndWait();
        engineThread.quit();
        engineThread.wait();
    }
    // The thread's end deletes the engine; one whose thread never ran is deleted here.
    delete engine.data();
}

// --- frame ---

void MainWindow::setModified(bool m)
{
    // The title is touched only when the flag flips, while the two actions below are refreshed on
    // each call. Code that sets a new title on an already modified project must therefore put the
    // star there itself.
    if (m != modified) {
        modified = m;
        QString title = windowTitle();
        if (m && !title.endsWith(QLatin1Char('*')))
            title.append(QLatin1Char('*'));
        else if (!m && title.endsWith(QLatin1Char('*')))
            title.truncate(title.lastIndexOf(QLatin1Char('*')));
        setWindowTitle(title);
    }
    ui->actionProjectSave->setEnabled(m);
    updateExportAction();
}

// One manual test is enough to offer the export, whether or not it has results.
void MainWindow::updateExportAction()
{
    const bool hasManual = std::any_of(project.tests.cbegin(), project.tests.cend(),
                                       [](const Test& test) { return test.type() == TestType::Manual; });
    ui->actionExportToCSV->setEnabled(hasManual);
}

// Must come before the engine starts: from then on the engine's thread writes into the active
// test, and the loss of focus forced here can still rename that test.
void MainWindow::enterRunState()
{
    // A name being typed is taken now; the field is disabled before the focus can move to it,
    // since losing the focus renames the test.
    if (ui->lineEditActiveTest->hasFocus())
        ui->lineEditActiveTest->clearFocus();
    ui->lineEditActiveTest->setEnabled(false);
    setRunStateWidgetsEnabled(false);
    ui->actionTestRun->setEnabled(false);
    ui->progressBarTest->setValue(0);
}

// Ends the run state, after a run or after a start that was refused. The widgets are enabled
// before the focus is set, because a disabled widget cannot take it. Refilling the list updates
// its results column and, by selecting the active row again, rebuilds the step table with the new
// results.
void MainWindow::leaveRunState()
{
    ui->labelTestInProrgess->setPixmap(QPixmap(QString::fromLatin1(kIdlePixmap)));
    ui->progressBarTest->setValue(0);
    setRunStateWidgetsEnabled(true);
    ui->actionTestRun->setEnabled(true);
    ui->actionTestStop->setEnabled(false);
    ui->tableWidgetMain->setFocus();
    refillTestsList();
}

void MainWindow::setRunStateWidgetsEnabled(bool enabled)
{
    // toolBarTestExec is not in this list, so the stop action stays within reach during a run.
    const QList<QWidget*> widgets = {ui->menuProject, ui->menuEditor, ui->mainToolBar, ui->toolBarTestEdit,
                                     ui->tableWidgetMain, ui->projectsTreeWidget, ui->tableWidgetTests};
    for (QWidget* widget : widgets)
        widget->setEnabled(enabled);
    // The engine writes into the active test from its own thread: nothing may add or remove
    // tests meanwhile. The buttons lie outside the disabled widgets, and a disabled menu still
    // lets the shortcuts of its actions through.
    for (QAction* action : {ui->actionTestAdd, ui->actionTestCopy, ui->actionTestRemove})
        action->setEnabled(enabled);
    for (QPushButton* button : manageButtons())
        button->setEnabled(enabled);
    // The engine reads the settings and the COMTRADE channels while it plays, and both dialogs
    // write into them as soon as they are shown.
    ui->actionProjectSetup->setEnabled(enabled);
    // When the run state ends, this action depends on the type of the active test and is not
    // simply switched back on.
    const Test* active = project.activeTest();
    ui->actionStepComtradeEdit->setEnabled(enabled && active && active->type() == TestType::Comtrade);
}

QList<QPushButton*> MainWindow::manageButtons() const
{
    return {ui->pushButtonTestAdd, ui->pushButtonTestCopy, ui->pushButtonTestRemove, ui->pushButtonProjectClear};
}

// Returns an empty string when the dialog is cancelled. Otherwise the name is made to end in the
// project suffix: "relay" becomes "relay.prj", and "relay.prj" stays as it is.
QString MainWindow::askSaveFileName()
{
    Dialogs::SaveRequest request;
    request.caption = tr("Сохранить проект");
    request.directory = QStringLiteral(".");
    request.filter = QStringLiteral("%1 (*.%2)").arg(tr("Файлы проектов"), QStringLiteral("prj"));
    QString fileName = Dialogs::instance().saveFileName(this, request);
    if (!fileName.isEmpty() && !fileName.endsWith(QLatin1String(".prj")))
        fileName.append(QLatin1String(".prj"));
    return fileName;
}

// Receives the hardware report asked for with refreshHardware. An empty serial stands for a
// missing device, which gives three outcomes: no crate, a crate without a master module, and a
// crate with one or two modules.
void MainWindow::readyCrate(QString& crateSerial, Engine::Slot& slotMaster, Engine::Slot& slotSlave)
{
    if (crateSerial.isEmpty()) {
        statusLabel->setText(tr("Крейт не найден"));
        return;
    }
    // A report that arrives during a run is dropped, because the code below could enable Run again
    // while the run state keeps it disabled.
    if (engine && engine->isRunning())
        return;
    if (slotMaster.serial.isEmpty()) {
        // Without a master module nothing can be played; a Run left enabled by an earlier report
        // would start nothing.
        ui->actionTestRun->setEnabled(false);
        statusLabel->setText(QStringLiteral("%1 %2 %3").arg(tr("Найден крейт"), crateSerial, tr("без модулей VMK70")));
        return;
    }
    ui->actionTestRun->setEnabled(firstTestPlayable());
    if (!slotSlave.serial.isEmpty()) {
        statusLabel->setText(QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                                 .arg(tr("Найден крейт"), crateSerial, tr("с модулями VMK70"), slotMaster.serial,
                                      tr("(основной) и"), slotSlave.serial, tr("(дополнительный)")));
    } else {
        statusLabel->setText(QStringLiteral("%1 %2 %3 %4")
                                 .arg(tr("Найден крейт"), crateSerial, tr("с одним модулем VMK70"), slotMaster.serial));
    }
}

// Looks at the first test only, which must be a COMTRADE test or have at least one step.
// on_actionTestRun_triggered checks the active test by itself before anything is played.
bool MainWindow::firstTestPlayable() const
{
    return !project.tests.empty()
           && (project.tests.front().stepCount() > 0 || project.tests.front().type() == TestType::Comtrade);
}

void MainWindow::updateRunActionForNewProject()
{
    // The hardware report may have come while another project was open: the same rule is
    // applied to the project that replaces it, so a project opened after start-up can be run.
    if (engine->masterAvailable() && !engine->isRunning())
        ui->actionTestRun->setEnabled(firstTestPlayable());
}

void MainWindow::testStarted()
{
    ui->labelTestInProrgess->setPixmap(QPixmap(QString::fromLatin1(kActivePixmap)));
    ui->progressBarTest->setValue(0);
    ui->actionTestStop->setEnabled(true);
    ui->toolBarTestExec->setFocus();
}

// A negative step index marks the end of the run. Any other index selects the row being played, so
// that the user can follow the run.
void MainWindow::testProgress(int activeStepIndex, int percentageComplete)
{
    ui->progressBarTest->setValue(percentageComplete);
    if (activeStepIndex < 0) {
        leaveRunState();
        return;
    }
    ui->tableWidgetMain->selectRow(activeStepIndex);
}

void MainWindow::testError(QString errorMessage)
{
    Dialogs::instance().critical(this, tr("Ошибка в тесте"), errorMessage);
}

void MainWindow::on_actionTestStop_triggered()
{
    if (!ask(tr("Остановить тест?")))
        return;
    // Disabled at once, so that the request is not made twice. The run state is not left here but
    // in testProgress, when the negative index arrives.
    ui->actionTestStop->setEnabled(false);
    if (engine)
        engine->requestStop();
}

void MainWindow::on_actionRefreshHardware_triggered()
{
    if (engine)
        QMetaObject::invokeMethod(engine.data(), "refreshHardware", Qt::QueuedConnection);
}

void MainWindow::on_actionExit_triggered()
{
    close();
}

void MainWindow::on_actionViewAllToolbars_triggered()
{
    for (QToolBar* toolBar : {ui->mainToolBar, ui->toolBarTestEdit, ui->toolBarTestExec})
        toolBar->show();
    // setChecked does not emit triggered, so the handlers of these actions do not run. That is why
    // the toolbars are shown directly above and the handler for the manage buttons is called by
    // hand below.
    for (QAction* action : {ui->actionViewMainToolBar, ui->actionViewToolBarManageTests, ui->actionViewToolBarTestEdit,
                            ui->actionViewToolBarTestExec})
        action->setChecked(true);
    on_actionViewToolBarManageTests_triggered(true);
}

void MainWindow::on_actionViewMainToolBar_triggered(bool checked)
{
    ui->mainToolBar->setVisible(checked);
}

void MainWindow::on_actionViewToolBarManageTests_triggered(bool checked)
{
    for (QPushButton* button : manageButtons())
        button->setVisible(checked);
}

void MainWindow::on_actionViewToolBarTestEdit_triggered(bool checked)
{
    ui->toolBarTestEdit->setVisible(checked);
}

void MainWindow::on_actionViewToolBarTestExec_triggered(bool checked)
{
    ui->toolBarTestExec->setVisible(checked);
}

void MainWindow::on_actionHelp_triggered()
{
    Dialogs::instance().information(this, tr("Помощь"), tr("Инструкция находится в разработке"));
}

void MainWindow::on_actionAbout_triggered()
{
    const QString text =
        tr("Программа предназначена для проверки модулей управления\n"
           "релейной защиты. Она подаёт на проверяемый модуль\n"
           "последовательность тестовых сигналов согласно настраиваемым\n"
           "параметрам и измеряет моменты срабатывания сигнала \"Блок контакт\".\n\n"
           "Версия ")
        + QString::fromLatin1(BuildConfig::kVersion) + QStringLiteral("\n\n") + tr("Relvex ")
        + QStringLiteral("2023") + tr(" г.");
    Dialogs::instance().about(this, tr("О программе"), text);
}

// Anything but Yes counts as a refusal, closing the box included.
bool MainWindow::ask(const QString& text)
{
    return Dialogs::instance().question(this, tr("Внимание"), text, QMessageBox::Yes | QMessageBox::No,
                                        QMessageBox::NoButton)
           == QMessageBox::Yes;
}

QString MainWindow::projectTitle() const
{
    return QCoreApplication::applicationName() + QStringLiteral(" - ") + QString::fromUtf8(project.name);
}

QString MainWindow::projectFileTitle() const
{
    return projectTitle() + QStringLiteral(" (") + projectFileName + QLatin1Char(')');
}

// --- workspace ---

void MainWindow::loadSettings()
{
    // Spreads the stored preferences: the file name and the interval stay in members for the
    // constructor to use, and the other two are passed on to Workspace and Engine.
    const Workspace::Preferences preferences = Workspace::load(settings, columnWidths);
    lastProjectFileName = preferences.lastProjectFileName;
    autosaveIntervalMs = preferences.autosaveIntervalMs;
    Workspace::setMaxVisibleBlockStates(preferences.maxVisibleBlockStates);
    Engine::setBlockStateIgnoreTime(preferences.blockStateIgnoreTime);
}

void MainWindow::saveSettings()
{
    Workspace::save(settings, projectFileName, columnWidths);
}

// The copy is found by projectFileName, so it has to be removed while that member still names the
// project the copy belongs to, before a new name is assigned.
void MainWindow::removeAutosaveCopy()
{
    AutosaveCopy(projectFileName).remove();
}

void MainWindow::showCannotOpen()
{
    Dialogs::instance().critical(this, tr("Ошибка открытия файла"), tr("Невозможно открыть файл"));
}

void MainWindow::showNotRegularFile()
{
    Dialogs::instance().critical(this, tr("Ошибка открытия файла"),
                                 tr("Невозможно записать файл: под этим именем находится не обычный файл, "
                                    "а канал, устройство или сокет. Он оставлен как есть."));
}

void MainWindow::showDamaged()
{
    Dialogs::instance().critical(this, tr("Ошибка"), tr("Файл проекта поврежден"));
}

bool MainWindow::saveProject(const QString& fileName)
{
    return reportSave(ProjectFile::save(project, cipher, fileName));
}

// True for Saved alone. The callers of saveProject clear the modified flag only on that answer, so
// a failed write leaves the project marked as changed.
bool MainWindow::reportSave(ProjectFile::SaveResult result)
{
    if (result == ProjectFile::SaveResult::CannotOpen)
        showCannotOpen();
    else if (result == ProjectFile::SaveResult::NotRegularFile)
        showNotRegularFile();
    return result == ProjectFile::SaveResult::Saved;
}

// Loads straight into project. A caller with steps on screen has to clear the step table first,
// and to fill it again when the answer is false and the old project stays.
bool MainWindow::loadProject(const QString& fileName)
{
    const ProjectFile::LoadResult result = ProjectFile::load(fileName, cipher, project);
    if (result == ProjectFile::LoadResult::CannotOpen)
        showCannotOpen();
    else if (result == ProjectFile::LoadResult::Damaged)
        showDamaged();
    return result == ProjectFile::LoadResult::Loaded;
}

void MainWindow::restoreLastProject()
{
    if (lastProjectFileName.isEmpty())
        return;
    const QString copy = AutosaveCopy(lastProjectFileName).recoverable();
    // A recoverable autosave copy takes precedence over the project's own file. It is opened under
    // the original name and marked modified, so that the next save writes the recovered work into
    // the real file.
    if (!copy.isEmpty()) {
        if (loadProject(copy)) {
            projectFileName = lastProjectFileName;
            setWindowTitle(projectFileTitle());
            saveSettings();
            setModified(true);
        }
        return;
    }
    if (QFile::exists(lastProjectFileName) && loadProject(lastProjectFileName)) {
        projectFileName = lastProjectFileName;
        setWindowTitle(projectFileTitle());
    }
}

void MainWindow::autosave()
{
    // While a run plays, the engine thread writes results into the project: the copy waits for
    // the tick after the run.
    if (engine->isRunning())
        return;
    // A project that was never saved has no file name to keep a copy under, so it is passed over.
    // The modified flag stays set after the copy is written, because the project's own file is
    // still behind.
    if (modified && !projectFileName.isEmpty())
        reportSave(AutosaveCopy(projectFileName).save(project, cipher));
}

// An unmodified project gives No without asking, which lets callers go straight on.
QMessageBox::StandardButton MainWindow::askSaveChanges(bool exiting)
{
    if (!modified)
        return QMessageBox::No;
    const QString name = QString::fromUtf8(project.name);
    const QString text = exiting
                             ? QStringLiteral("%1 \"%2\" %3?").arg(tr("Сохранить"), name, tr("перед выходом"))
                             : QStringLiteral("%1 \"%2\"?").arg(tr("Сохранить"), name);
    return Dialogs::instance().question(this, tr("Внимание"), text,
                                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                        QMessageBox::NoButton);
}

// Turns the user's answer into an outcome. Yes comes back only when the file was written; a
// cancelled file dialog or a failed write becomes Cancel; No passes through with the modified flag
// still set. Callers therefore have to stop on Cancel alone.
QMessageBox::StandardButton MainWindow::saveIfConfirmed(QMessageBox::StandardButton answer)
{
    if (answer != QMessageBox::Yes)
        return answer;
    // A project whose file has been deleted or moved is treated like one never saved: a name is
    // asked for.
    const QString target = !projectFileName.isEmpty() && QFile::exists(projectFileName) ? projectFileName
                                                                                          : askSaveFileName();
    if (target.isEmpty() || !saveProject(target))
        return QMessageBox::Cancel;
    removeAutosaveCopy();
    setModified(false);
    return QMessageBox::Yes;
}

void MainWindow::on_actionProjectCreate_triggered()
{
    if (saveIfConfirmed(askSaveChanges(false)) == QMessageBox::Cancel)
        return;
    // Still modified at this point means the user answered No. The copy is removed so that the
    // discarded changes do not return at the next start.
    if (modified)
        removeAutosaveCopy();
    // An empty project has no active test whose type could decide, so both kinds of signal are
    // offered. The handlers of these actions create the first test themselves.
    ui->actionStepManualAdd->setEnabled(true);
    ui->actionStepComtradeAdd->setEnabled(true);
    // The step views point into the old project's steps: they go before the project does.
    clearStepTable();
    project = Project(tr("Новый проект").toUtf8());
    refillTestsList();
    ui->tableWidgetTests->clearSelection();
    ui->lineEditActiveTest->clear();
    projectFileName.clear();
    setWindowTitle(projectTitle());
    setModified(false);
    updateRunActionForNewProject();
}

void MainWindow::on_actionProjectOpen_triggered()
{
    if (saveIfConfirmed(askSaveChanges(false)) == QMessageBox::Cancel)
        return;
    const QString directory =
        projectFileName.isEmpty() ? QStringLiteral(".") : QFileInfo(projectFileName).absolutePath();
    const QString fileName = Dialogs::instance().openFileName(
        this, tr("Открыть проект"), directory, QStringLiteral("%1 (*.%2)").arg(tr("Файлы проектов"), QStringLiteral("prj")));
    if (fileName.isEmpty())
        return;
    // The views point at steps that a successful load replaces, so they have to go before it.
    clearStepTable();
    if (!loadProject(fileName)) {
        // The open project stays; so does its step table.
        fillStepTable();
        return;
    }
    // The user chose not to save. The copy is removed only now that the other project has really
    // loaded, and while projectFileName still names the old one.
    if (modified) {
        removeAutosaveCopy();
        setModified(false);
    }
    // Reset before the list is refilled: a value left over from the previous project would make
    // processTestListChanges mark the one just opened as modified.
    testListChanged = false;
    projectFileName = fileName;
    saveSettings();
    setWindowTitle(projectFileTitle());
    refillTestsList();
    updateRunActionForNewProject();
}

void MainWindow::on_actionProjectSave_triggered()
{
    // The file is overwritten without a question only while it still exists; a project that is new
    // or whose file has gone asks for a name.
    if (!projectFileName.isEmpty() && QFile::exists(projectFileName)) {
        if (saveProject(projectFileName)) {
            removeAutosaveCopy();
            setModified(false);
        }
    } else {
        saveUnderNewName();
    }
    refreshProjectsTree();
}

void MainWindow::on_actionProjectSaveAs_triggered()
{
    saveUnderNewName();
    refreshProjectsTree();
}

void MainWindow::saveUnderNewName()
{
    const QString fileName = askSaveFileName();
    // A cancelled dialog or a failed write leaves the file name, the title and the modified flag
    // as they were.
    if (fileName.isEmpty() || !saveProject(fileName))
        return;
    removeAutosaveCopy();
    projectFileName = fileName;
    setWindowTitle(projectFileTitle());
    setModified(false);
}

void MainWindow::on_actionExportToCSV_triggered()
{
    if (project.tests.empty())
        return;
    const QDateTime now = QDateTime::currentDateTime();
    Dialogs::SaveRequest request;
    request.caption = tr("Экспорт в csv");
    request.directory = QStringLiteral("./") + CsvExport::proposedFileName(now.date(), project.name);
    request.filter = tr("Comma-separated values (*.csv)");
    request.acceptLabel = tr("Экспортировать");
    request.defaultSuffix = QStringLiteral("csv");
    const QString fileName = Dialogs::instance().saveFileName(this, request);
    if (fileName.isEmpty())
        return;
    // An export that cannot be written simply does not happen; a pipe or a device in place of
    // the file is refused, and the user told why nothing was written.
    if (CsvExport::save(project, CsvExport::dateLine(now, QLocale()), fileName)
        == RegularFile::WriteResult::NotRegularFile)
        showNotRegularFile();
}

void MainWindow::on_actionProjectSetup_triggered()
{
    // Accepting the dialog without a change does not mark the project.
    if (settingsDialog->exec() != QDialog::Accepted || !settingsDialog->changed())
        return;
    // The dialog may have renamed the project.
    setWindowTitle((projectFileName.isEmpty() ? projectTitle() : projectFileTitle()) + QLatin1Char('*'));
    // The title set above already carries the star. setModified adds no second one, and it would
    // not have added the first if the project had been modified before.
    setModified(true);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Cancel also stands for a save that failed, so in that case the window stays open and nothing
    // is shut down.
    const QMessageBox::StandardButton answer = saveIfConfirmed(askSaveChanges(true));
    if (answer == QMessageBox::Cancel) {
        event->ignore();
        return;
    }
    if (modified)
        removeAutosaveCopy();
    // Stopped before the shutdown goes on, so that no later tick writes a new copy. The engine
    // then has to finish before its thread is told to quit and waited for.
    autosaveTimer.stop();
    if (engine)
        engine->stopAndWait();
    engineThread.quit();
    engineThread.wait();
    saveSettings();
    event->accept();
}

// --- projects tree ---

void MainWindow::refreshProjectsTree()
{
    const std::optional<ProjectsTree::Folder> folder =
        ProjectsTree::read(settings.value(QString::fromLatin1(kTreeRootDirKey)).toString(), cipher);
    // With no folder to read, the tree keeps what it shows.
    if (!folder)
        return;
    QTreeWidget* tree = ui->projectsTreeWidget;
    tree->clear();
    tree->setColumnCount(1);
    // openFromTree folds and unfolds the activated item itself; the built-in expansion on a double
    // click would toggle it a second time.
    tree->setExpandsOnDoubleClick(false);
    auto* root = new QTreeWidgetItem(QStringList{folder->name});
    root->setIcon(0, QIcon(QString::fromLatin1(kTreeFolderIcon)));

    QList<QTreeWidgetItem*> projectItems;
    // A file that cannot be opened or is damaged is reported and still gets its item.
    for (const ProjectsTree::ProjectEntry& entry : folder->projects) {
        if (entry.result == ProjectFile::LoadResult::CannotOpen)
            showCannotOpen();
        else if (entry.result == ProjectFile::LoadResult::Damaged)
            showDamaged();
        // Text 1 of a project item is its UUID, while a test item carries the file path in text 1
        // and its index within the project in text 2. rememberTreeFold and openFromTree read the
        // texts by these positions.
        auto* projectItem = new QTreeWidgetItem(QStringList{entry.fileName, entry.uuid});
        projectItem->setIcon(0, QIcon(QString::fromLatin1(kTreeProjectIcon)));
        for (int index = 0; index < entry.testNames.size(); ++index) {
            auto* testItem = new QTreeWidgetItem(projectItem, QStringList{entry.testNames.at(index), entry.filePath,
                                                                          QString::number(index)});
            testItem->setIcon(0, QIcon(QString::fromLatin1(kTreeTestIcon)));
        }
        projectItems.append(projectItem);
    }
    root->addChildren(projectItems);
    tree->insertTopLevelItem(0, root);
    // An item can be unfolded only once it belongs to a tree, so this and the loop below come
    // after the insertion.
    if (root->childCount() > 0)
        root->setExpanded(true);

    for (QTreeWidgetItem* projectItem : qAsConst(projectItems)) {
        if (projectItem->childCount() == 0)
            continue;
        const QString uuid = projectItem->text(1);
        // Without a UUID there is nothing to find the project by at the next start.
        const bool unfolded = !uuid.isEmpty() && settings.value(treeStateKey(uuid), false).toBool();
        projectItem->setExpanded(unfolded);
    }
}

// Remembers project items alone: the root and the test items have other column counts, and a
// project without a UUID has no key. The sync writes the state out at once instead of leaving it
// to a later moment.
void MainWindow::rememberTreeFold(const QTreeWidgetItem* item, bool expanded)
{
    if (!item || item->columnCount() != kTreeProjectColumns || item->text(1).isEmpty())
        return;
    settings.setValue(treeStateKey(item->text(1)), expanded);
    settings.sync();
}

void MainWindow::projectsTreeItemExpanded(QTreeWidgetItem* item)
{
    rememberTreeFold(item, true);
}

void MainWindow::projectsTreeItemCollapsed(QTreeWidgetItem* item)
{
    rememberTreeFold(item, false);
}

void MainWindow::openFromTree(QTreeWidgetItem* item)
{
    if (!item)
        return;
    // Activation folds or unfolds whatever item it hits; only a test item goes on to open its
    // project.
    item->setExpanded(!item->isExpanded());
    if (item->columnCount() != kTreeTestColumns)
        return;
    // Taken now: the tree is rebuilt below, and the item with it.
    const QString fileName = item->text(1);
    bool isNumber = false;
    const int testIndex = item->text(2).toInt(&isNumber);

    if (saveIfConfirmed(askSaveChanges(false)) == QMessageBox::Cancel)
        return;
    if (!fileName.isEmpty()) {
        // The step views point into the open project's steps: they go before it is replaced.
        clearStepTable();
        if (loadProject(fileName)) {
            if (modified) {
                removeAutosaveCopy();
                setModified(false);
            }
            projectFileName = fileName;
            saveSettings();
            setWindowTitle(projectFileTitle());
            refillTestsList();
            ui->tableWidgetTests->setFocus();
            // The file may have changed since the tree was read, so the index is checked against
            // the tests just loaded.
            if (isNumber && testIndex >= 0 && testIndex < static_cast<int>(project.tests.size()))
                selectTestRow(testIndex);
            // Selecting another test than the one the file names as active counts as a change in
            // processTestListChanges. Opening a project is no edit, so the flag is cleared again
            // afterwards.
            setModified(false);
            updateRunActionForNewProject();
        } else {
            fillStepTable();
        }
    }
    // The tree is read again even when the load failed, because the previous project may just have
    // been saved and look different in it.
    refreshProjectsTree();
}

void MainWindow::on_actionTreeDirImport_triggered()
{
    // Forgotten before the dialog: a cancelled choice forgets them too.
    settings.remove(QString::fromLatin1(kTreeStateGroup));
    settings.sync();
    const QString directory =
        Dialogs::instance().existingDirectory(this, tr("Выбор папки для дерева проектов"), QString());
    if (directory.isEmpty())
        return;
    settings.setValue(QString::fromLatin1(kTreeRootDirKey), directory);
    settings.sync();
    refreshProjectsTree();
}

// --- tests list ---

bool MainWindow::testHasSignal(const Test& test)
{
    // For a manual test one step is enough, provided its timeout and frequency are not zero and
    // some output has a magnitude or a phase. A step with timeout 0.5, frequency 50 and a
    // magnitude of 57 on one output counts; the same step with timeout 0 does not. A COMTRADE test
    // counts as soon as a file name is set, without a look at the file.
    switch (test.type()) {
    case TestType::Manual:
        for (quint16 i = 0; i < test.stepCount(); ++i) {
            const ManualStep& step = *test.step(i);
            const bool hasValue = std::any_of(kAllOutputSignals.cbegin(), kAllOutputSignals.cend(),
                                              [&step](OutputSignal signal) {
                                                  return step.rms(signal) != 0.0 || step.phase(signal) != 0;
                                              });
            if (step.timeout != 0.0f && hasValue && step.frequency != 0.0f)
                return true;
        }
        return false;
    case TestType::Comtrade:
        return !test.comtrade()->fileName.isEmpty();
    case TestType::None:
        break;
    }
    return false;
}

// A single manual step without recorded states is enough for a no: counts of 2 and 0 show as
// "Нет".
bool MainWindow::testHasResults(const Test& test)
{
    switch (test.type()) {
    case TestType::Manual:
        for (quint16 i = 0; i < test.stepCount(); ++i) {
            if (test.step(i)->blockStatesCount <= 0)
                return false;
        }
        return true;
    case TestType::Comtrade:
        return test.comtrade()->blockStatesCount != 0;
    case TestType::None:
        break;
    }
    return false;
}

// Rows of the list are indexes into project.tests, so the row has to exist in both. setItem
// deletes the cell it replaces, which makes this fit for refreshing a row as well as for filling a
// new one.
void MainWindow::fillTestRow(int row)
{
    const Test& test = project.tests[static_cast<size_t>(row)];
    QString mode;
    switch (test.type()) {
    case TestType::Manual: mode = tr("Заданная вручную последовательность"); break;
    case TestType::Comtrade: mode = tr("Сигналы из comtrade файла"); break;
    case TestType::None: mode = tr("Не задан"); break;
    }
    QTableWidget* tests = ui->tableWidgetTests;
    tests->setItem(row, 0, readOnlyItem(QString::number(row + 1), true));
    tests->setItem(row, 1, readOnlyItem(QString::fromUtf8(test.name), false));
    tests->setItem(row, 2, readOnlyItem(mode, true));
    tests->setItem(row, 3, readOnlyItem(testHasSignal(test) ? QStringLiteral("+") : QStringLiteral("-"), true));
    tests->setItem(row, 4, readOnlyItem(testHasResults(test) ? tr("Есть") : tr("Нет"), true));
    // The mode column is 250 pixels wide, or as wide as its text needs where the font is wider.
    const QAbstractItemView* list = tests;
    // Called through the base class pointer because QTableView makes sizeHintForColumn protected.
    if (list->sizeHintForColumn(2) > tests->columnWidth(2))
        tests->setColumnWidth(2, list->sizeHintForColumn(2));
}

// Rebuilds the list from project.tests and selects the active test again. That selection runs
// processTestListChanges, which in turn rebuilds the step table and sets the actions, so callers
// need not do either when a test remains selected.
void MainWindow::refillTestsList()
{
    const int remembered = project.activeTestIndex;
    const int count = static_cast<int>(project.tests.size());
    QTableWidget* tests = ui->tableWidgetTests;
    tests->setRowCount(0);
    for (int row = 0; row < count; ++row) {
        tests->insertRow(row);
        fillTestRow(row);
    }
    // Names are read whole; the column was sized when the list was still empty.
    tests->resizeColumnToContents(1);
    // A project just opened or made can be exported without an edit first.
    updateExportAction();
    if (count == 0) {
        clearStepTable();
        project.activeTestIndex = -1;
        ui->lineEditActiveTest->clear();
        ui->lineEditActiveTest->setEnabled(false);
    }
    int row = -1;
    // The remembered index can lie one past the end after the last test was removed: with three
    // tests and index 2 active, two are left and row 1 is chosen. Removing a test in the middle
    // keeps the index, which then names the test that moved up. An index of -1 selects nothing.
    if (remembered >= 0 && remembered < count)
        row = remembered;
    else if (remembered != 0 && remembered == count)
        row = remembered - 1;
    if (row < 0)
        return;
    // Set before the row is selected, so that processTestListChanges finds the index unchanged and
    // does not take the refill for a switch to another test.
    project.activeTestIndex = row;
    selectTestRow(row);
    ui->lineEditActiveTest->setText(QString::fromUtf8(project.tests[static_cast<size_t>(row)].name));
    ui->lineEditActiveTest->setEnabled(true);
}

void MainWindow::selectTestRow(int row)
{
    ui->tableWidgetTests->selectRow(row);
}

// The list selects one whole row at a time, so the first index stands for all of them. No
// selection gives -1.
int MainWindow::selectedTestRow() const
{
    const QModelIndexList selected = ui->tableWidgetTests->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

// Gives the lowest free number: with "Новый тест 1" and "Новый тест 3" in the project it is 2.
int MainWindow::nextNewTestNumber() const
{
    const QString prefix = tr("Новый тест") + QLatin1Char(' ');
    std::set<int> taken;
    for (const Test& test : project.tests) {
        // Splitting "Новый тест 3" at the prefix leaves "3", which is then taken. A test called
        // just "7" takes 7 as well, while "Новый тест 3 копия" leaves a text that is no number and
        // is ignored.
        const QStringList parts = QString::fromUtf8(test.name).split(prefix, Qt::SkipEmptyParts);
        if (parts.isEmpty())
            continue;
        bool ok = false;
        const int number = parts.last().toInt(&ok, 10);
        if (ok)
            taken.insert(number);
    }
    for (int n = 1; n <= kMaxNewTestNumber; ++n) {
        if (taken.count(n) == 0)
            return n;
    }
    return kMaxNewTestNumber;
}

// Without an active test this leaves the step table empty and the name field blank.
void MainWindow::showActiveTest()
{
    clearStepTable();
    ui->lineEditActiveTest->clear();
    if (const Test* active = project.activeTest()) {
        ui->lineEditActiveTest->setText(QString::fromUtf8(active->name));
        fillStepTable();
    }
}

void MainWindow::resetResults(int testIndex)
{
    setModified(true);
    if (testIndex < 0 || testIndex >= static_cast<int>(project.tests.size()))
        return;
    // Setting the count to 0 is what makes testHasResults see the test as not yet played; the
    // recorded states themselves are not touched here.
    Test& test = project.tests[static_cast<size_t>(testIndex)];
    if (test.type() == TestType::Manual) {
        for (quint16 i = 0; i < test.stepCount(); ++i)
            test.step(i)->blockStatesCount = 0;
    } else if (test.type() == TestType::Comtrade) {
        test.comtrade()->blockStatesCount = 0;
    }
    // The list's results column follows at once, not only at the next refill.
    fillTestRow(testIndex);
    processTestListChanges();
}

// Brings what depends on the active test in line with the selected row: the index, the name field,
// the step table and the actions. With no valid row selected it changes nothing, so
// activeTestIndex survives the moment in which refillTestsList empties the list.
void MainWindow::processTestListChanges()
{
    const int row = selectedTestRow();
    if (row < 0 || row >= static_cast<int>(project.tests.size()))
        return;
    // Which test is active is kept in the project, so switching to another one counts as a change
    // of the project.
    if (row != project.activeTestIndex)
        testListChanged = true;
    project.activeTestIndex = row;
    ui->lineEditActiveTest->setEnabled(true);
    showActiveTest();
    if (testListChanged)
        setModified(true);

    const Test& active = project.tests[static_cast<size_t>(row)];
    ui->actionTestReset->setEnabled(true);
    // A test of type None can still become either kind, so both add actions are open to it. A
    // manual test takes further steps, and a COMTRADE test offers editing where the others offer
    // adding.
    ui->actionStepManualAdd->setEnabled(active.type() == TestType::Manual || active.type() == TestType::None);
    const bool hasSteps = active.type() == TestType::Manual && active.stepCount() > 0;
    ui->actionStepCopy->setEnabled(hasSteps);
    ui->actionStepRemove->setEnabled(hasSteps);
    ui->actionStepComtradeAdd->setEnabled(active.type() == TestType::None);
    ui->actionStepComtradeEdit->setEnabled(active.type() == TestType::Comtrade);
}

// Connected by its name when setupUi runs, as are the other slots called on_object_signal here.
// Renaming the method or the widget cuts the path from a selected row to the active test.
void MainWindow::on_tableWidgetTests_itemSelectionChanged()
{
    processTestListChanges();
}

QByteArray MainWindow::newTestName() const
{
    return QStringLiteral("%1 %2").arg(tr("Новый тест")).arg(nextNewTestNumber()).toUtf8();
}

void MainWindow::addTest()
{
    project.tests.emplace_back(newTestName());
    appendLastTestRow();
}

// Expects the new test at the end of project.tests already, with the list one row short of it.
// Selecting the new row makes the test active through processTestListChanges.
void MainWindow::appendLastTestRow()
{
    const int row = ui->tableWidgetTests->rowCount();
    ui->tableWidgetTests->insertRow(row);
    fillTestRow(row);
    selectTestRow(row);
    testListChanged = true;
    setModified(true);
}

void MainWindow::copySelectedTest()
{
    const int source = selectedTestRow();
    if (source < 0 || source >= static_cast<int>(project.tests.size()))
        return;
    Test copy = project.tests[static_cast<size_t>(source)];
    project.tests.push_back(std::move(copy));
    // The copy gets a free number in place of the source's name: copying a lone "Новый тест 1"
    // gives "Новый тест 2".
    project.tests.back().name = newTestName();
    appendLastTestRow();
}

void MainWindow::removeSelectedTest()
{
    const int row = selectedTestRow();
    if (row < 0 || row >= static_cast<int>(project.tests.size()))
        return;
    // The step views may point into the test that goes, or into one that moves up.
    clearStepTable();
    project.tests.erase(project.tests.begin() + row);
    // activeTestIndex still holds the old position; refillTestsList moves it back by one if the
    // last test was the one removed.
    refillTestsList();
    testListChanged = true;
    setModified(true);
}

void MainWindow::on_actionTestAdd_triggered()
{
    addTest();
}

void MainWindow::on_pushButtonTestAdd_clicked()
{
    addTest();
}

void MainWindow::on_actionTestCopy_triggered()
{
    copySelectedTest();
}

void MainWindow::on_pushButtonTestCopy_clicked()
{
    copySelectedTest();
}

void MainWindow::on_actionTestRemove_triggered()
{
    removeSelectedTest();
}

void MainWindow::on_pushButtonTestRemove_clicked()
{
    removeSelectedTest();
}

void MainWindow::on_pushButtonProjectClear_clicked()
{
    if (!ask(tr("Удалить все тесты?")))
        return;
    clearStepTable();
    project.tests.clear();
    // With no tests left this sets activeTestIndex to -1 and disables the name field.
    refillTestsList();
    testListChanged = true;
    setModified(true);
}

void MainWindow::on_lineEditActiveTest_editingFinished()
{
    // Refilling the list moves the focus, and the field reports the loss of its focus as one
    // more finished edit.
    if (renamingTest)
        return;
    const QScopedValueRollback<bool> renaming(renamingTest, true);
    Test* active = project.activeTest();
    if (!active)
        return;
    active->name = ui->lineEditActiveTest->text().toUtf8();
    // The modified flag is not set here directly: the refill selects the active row again, and
    // processTestListChanges marks the project because of this flag.
    testListChanged = true;
    refillTestsList();
}

void MainWindow::on_actionTestClear_triggered()
{
    if (!ask(tr("Очистить тест полностью?")))
        return;
    Test* active = project.activeTest();
    if (!active)
        return;
    // The step views point at the steps about to be deleted, so they go first. The refill below
    // shows the emptied test again.
    clearStepTable();
    if (active->type() == TestType::Manual)
        active->clearManual();
    else if (active->type() == TestType::Comtrade)
        active->clearComtrade();
    refillTestsList();
    setModified(true);
}

void MainWindow::on_actionTestReset_triggered()
{
    if (!ask(tr("Сбросить результаты теста?")))
        return;
    if (project.activeTest())
        resetResults(project.activeTestIndex);
    processTestListChanges();
}

void MainWindow::on_actionTestRun_triggered()
{
    const Test* active = project.activeTest();
    // A test of type None has nothing to play. Past this check a test that is not manual is a
    // COMTRADE one, which the code below relies on when it reads comtrade().
    if (!active || active->type() == TestType::None)
        return;
    // Nothing can be played without a master module: no question, no run state.
    if (!engine || !engine->masterAvailable())
        return;
    // One step with recorded states is enough for the question, unlike in testHasResults: counts
    // of 2 and 0 show as "Нет" in the list, yet a run would still overwrite the 2.
    bool hasResults = false;
    if (active->type() == TestType::Manual) {
        for (quint16 i = 0; i < active->stepCount() && !hasResults; ++i)
            hasResults = active->step(i)->blockStatesCount > 0;
    } else {
        hasResults = active->comtrade()->blockStatesCount != 0;
    }
    if (hasResults) {
        if (!ask(tr("Результаты теста будут перезаписаны. Продолжить?")))
            return;
        resetResults(project.activeTestIndex);
    }
    // The window is locked before the engine starts, so that no edit can meet the engine's writes.
    // It is unlocked here only when the start is refused; after a successful start testProgress
    // does it.
    enterRunState();
    setModified(true);
    if (!engine->startTest())
        leaveRunState();
}

void MainWindow::on_actionStepManualAdd_triggered()
{
    // Adding the test also selects it, which makes it the active test that is fetched below.
    if (project.tests.empty())
        addTest();
    Test* active = project.activeTest();
    if (active) {
        // Adding a step may move the stored ones, so the views pointing at them are removed first.
        // afterSignalAdded fills the table again.
        clearStepTable();
        active->addStep();
        // The first step can change the type of the test and with it the mode shown in the list,
        // so the list is rebuilt for that one.
        if (active->stepCount() == 1)
            refillTestsList();
    }
    afterSignalAdded();
}

void MainWindow::on_actionStepComtradeAdd_triggered()
{
    if (project.tests.empty())
        addTest();
    Test* active = project.activeTest();
    if (active) {
        active->makeComtrade();
        // The list is refilled only if the test really is a COMTRADE one after the call.
        if (active->type() == TestType::Comtrade)
            refillTestsList();
    }
    afterSignalAdded();
}

void MainWindow::on_actionStepComtradeEdit_triggered()
{
    QTableWidget* table = ui->tableWidgetMain;
    const QTableWidgetItem* fileCell = table->item(0, 1);
    const QString fileName = fileCell ? fileCell->text() : QString();
    Test* active = project.activeTest();
    // The dialog opens only for a COMTRADE test whose file cell is not empty. The name on show is
    // stored in the test first, and the dialog is told which test to work on by index.
    if (!fileName.isEmpty() && active && active->type() == TestType::Comtrade) {
        active->comtrade()->fileName = fileName.toUtf8();
        comtradeDialog->setTest(project.activeTestIndex);
        // The channels are written into the test as they are chosen, whichever button ends the
        // dialog; only an accepted change marks the project.
        if (comtradeDialog->exec() == QDialog::Accepted && comtradeDialog->isModified())
            setModified(true);
    }
    table->setFocus();
}

// Shared end of both add handlers. processTestListChanges is called directly because adding to a
// test that is already selected need not change the selection, and then no signal would rebuild
// the step table.
void MainWindow::afterSignalAdded()
{
    processTestListChanges();
    if (engine && engine->masterAvailable())
        ui->actionTestRun->setEnabled(true);
    setModified(true);
}

void MainWindow::on_actionStepCopy_triggered()
{
    // Read before the loop, because clearStepTable removes the rows together with their selection.
    const std::vector<int> rows = selectedStepRows();
    if (rows.empty())
        return;
    Test* active = project.activeTest();
    if (active && active->type() == TestType::Manual) {
        for (int row : rows) {
            if (row >= active->stepCount())
                continue;
            clearStepTable();
            // Taken by value, because addStep may move the steps that a reference would point
            // into.
            const ManualStep copy = *active->step(static_cast<quint16>(row));
            active->addStep(copy);
            fillStepTable();
            setModified(true);
        }
    }
    setModified(true);
}

void MainWindow::on_actionStepRemove_triggered()
{
    Test* active = project.activeTest();
    // A COMTRADE signal has no separate steps, so removing it empties the whole test.
    if (active && active->type() == TestType::Comtrade) {
        active->clearComtrade();
        refillTestsList();
        setModified(true);
    }
    const std::vector<int> rows = selectedStepRows();
    if (rows.empty())
        return;
    active = project.activeTest();
    if (active && active->type() == TestType::Manual) {
        // Goes from the last row to the first, so that the numbers still to come stay right. With
        // rows 1 and 3 selected, step 3 goes first and step 1 is still step 1; the other way
        // round, step 3 would have become step 2.
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
            if (*it >= active->stepCount())
                continue;
            clearStepTable();
            active->removeStep(static_cast<quint16>(*it));
            fillStepTable();
            // Without steps the test's row in the list has to show its new mode and signal state.
            if (active->stepCount() == 0)
                refillTestsList();
        }
    }
    setModified(true);
}

// --- step table ---

std::vector<int> MainWindow::selectedStepRows() const
{
    // The selection holds one index per cell, so a row with four columns would appear four times.
    // Sorting and dropping repeats turns 2, 0, 0 into 0, 2. on_actionStepRemove_triggered relies
    // on the ascending order.
    std::vector<int> rows;
    for (const QModelIndex& index : ui->tableWidgetMain->selectionModel()->selectedIndexes())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// Gives null for a row without an embedded view, such as the row of a COMTRADE test.
QTableView* MainWindow::stepView(int row) const
{
    return qobject_cast<QTableView*>(ui->tableWidgetMain->cellWidget(row, 0));
}

// Builds the small table of one step. The model is given the step's address, so the step has to
// stay in place for as long as the view is up.
QTableView* MainWindow::makeStepView(int stepIndex, ManualStep* step)
{
    const int limit = hideSomeResults ? Workspace::maxVisibleBlockStates() : -1;
    auto* view = new QTableView;
    // Everything that changes how the view measures itself comes before its model: a model
    // set first is measured once more for every setting made after it.
    view->verticalHeader()->hide();
    // Only the view of the first step shows its header, which then serves for all the views below
    // it.
    if (stepIndex != 0)
        view->horizontalHeader()->hide();
    // The view grows to the size of its contents and has no scroll bars; scrolling is left to the
    // outer table.
    view->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->horizontalHeader()->setHighlightSections(false);
    // One delegate serves all the step views. A view does not take ownership of its delegate, so
    // it stays with stepDelegate.
    view->setItemDelegate(stepDelegate.get());
    view->setStyleSheet(QString::fromLatin1(kStepViewStyleSheet));
    view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    auto* model = new ManualModel(stepIndex, step, limit);
    // A view does not own the model set on it; the parent makes the model go when the view goes.
    model->setParent(view);
    view->setModel(model);
    view->resizeRowsToContents();
    return view;
}

// Expects an empty step table for a manual test, since rows and columns are inserted from scratch;
// the COMTRADE branch clears the table itself. A manual test gets a single column with one
// embedded view per step, a COMTRADE test one row of plain cells, and a test of type None adds
// nothing.
void MainWindow::fillStepTable()
{
    Test* active = project.activeTest();
    if (!active)
        return;
    const QScopedValueRollback<bool> rebuilding(rebuildingStepTable, true);
    QTableWidget* table = ui->tableWidgetMain;
    if (active->type() == TestType::Comtrade) {
        table->horizontalHeader()->show();
        clearStepTable();
        setupComtradeColumns();
        table->insertRow(0);
        fillComtradeRow(project.activeTestIndex);
        return;
    }
    if (active->type() != TestType::Manual)
        return;

    table->horizontalHeader()->hide();
    table->insertColumn(0);
    const int count = active->stepCount();
    for (int i = 0; i < count; ++i) {
        QTableView* view = makeStepView(i, active->step(static_cast<quint16>(i)));
        // The first view is the one with a header to drag, so its widths lead and columnResize
        // hands them to the others.
        if (i == 0)
            connect(view->horizontalHeader(), &QHeaderView::sectionResized, this, &MainWindow::columnResize);
        table->insertRow(i);
        table->setCellWidget(i, 0, view);
        connect(static_cast<ManualModel*>(view->model()), &ManualModel::editCompleted, this, &MainWindow::tableEdited);
    }
    if (table->rowCount() == 0)
        return;

    // Zero is the value from the constructor and means that no widths are known yet. In that case
    // columns picked by keepsContentsWidth stay as wide as their contents, the others get 64
    // pixels, and the result is kept in columnWidths for later fills.
    if (columnWidths[0] != 0) {
        for (int row = 0; row < table->rowCount(); ++row) {
            QTableView* view = stepView(row);
            for (int c = 0; c < ManualModel::kColumnCount; ++c)
                view->setColumnWidth(c, columnWidths[static_cast<size_t>(c)]);
        }
    } else {
        for (int row = 0; row < table->rowCount(); ++row) {
            QTableView* view = stepView(row);
            view->resizeColumnsToContents();
            for (int c = 0; c < ManualModel::kColumnCount; ++c) {
                if (!keepsContentsWidth(c))
                    view->setColumnWidth(c, kFirstFillColumnWidth);
                columnWidths[static_cast<size_t>(c)] = view->columnWidth(c);
            }
        }
    }
    // The container is fitted to the views once, when they have their final widths: fitting
    // it after every inserted row would measure every view again for each step.
    table->resizeColumnsToContents();
    table->resizeRowsToContents();
}

void MainWindow::clearStepTable()
{
    // Hiding a view commits an open editor, whose model then reports the edit; that must not
    // start another rebuild in the middle of this one.
    const QScopedValueRollback<bool> rebuilding(rebuildingStepTable, true);
    QTableWidget* table = ui->tableWidgetMain;
    // The widths on screen are kept for the next fill. A COMTRADE row has no step view, so it
    // leaves the remembered widths of the manual table alone.
    if (table->rowCount() > 0) {
        if (QTableView* first = stepView(0)) {
            for (int c = 0; c < first->model()->columnCount() && c < static_cast<int>(columnWidths.size()); ++c)
                columnWidths[static_cast<size_t>(c)] = first->horizontalHeader()->sectionSize(c);
        }
    }
    while (table->rowCount() > 0) {
        const int row = table->rowCount() - 1;
        // Clearing may start inside a model's own signal: its view (and so the model) is only
        // detached here, and goes when control is back in the event loop.
        if (QTableView* view = stepView(row)) {
            view->hide();
            // The view lives on until the event loop deletes it, and must not report widths to
            // columnResize in the meantime.
            disconnect(view->horizontalHeader(), nullptr, this, nullptr);
            table->removeCellWidget(row, 0);
        }
        table->removeRow(row);
    }
    // The columns go as well, because the next fill inserts its own: one for manual steps, four
    // for a COMTRADE test.
    while (table->columnCount() > 0)
        table->removeColumn(table->columnCount() - 1);
}

void MainWindow::setupComtradeColumns()
{
    QTableWidget* table = ui->tableWidgetMain;
    for (int column = 0; column < comtradeHeaderLabels.size(); ++column)
        table->insertColumn(column);
    table->setHorizontalHeaderLabels(comtradeHeaderLabels);
    table->setItemDelegateForColumn(0, plainDelegate);
    // In file mode the delegate creates no editor, so a double click on the name leads only to the
    // file dialog of tableMainDoubleClicked.
    table->setItemDelegateForColumn(1, fileDelegate);
    table->setItemDelegateForColumn(2, plainDelegate);
    table->setItemDelegateForColumn(3, plainDelegate);
}

// Valid only for the index of a COMTRADE test, whose signal is dereferenced straight away.
void MainWindow::fillComtradeRow(int testIndex)
{
    const ComtradeSignal& signal = *project.tests[static_cast<size_t>(testIndex)].comtrade();
    const int limit = hideSomeResults ? Workspace::maxVisibleBlockStates() : -1;
    const ResultsText results = resultsText(signal.blockStates, signal.blockStatesCount, limit);
    QTableWidget* table = ui->tableWidgetMain;
    // Setting the cells fires itemChanged. Without this flag the handler would take the fill for
    // an edit by the user and mark the project as modified.
    fillingComtradeRow = true;
    table->setItem(0, 0, readOnlyItem(QStringLiteral("1"), false));
    table->setItem(0, 1, new QTableWidgetItem(QString::fromUtf8(signal.fileName)));
    table->setItem(0, 2, readOnlyItem(results.times, false));
    table->setItem(0, 3, readOnlyItem(results.states, false));
    fillingComtradeRow = false;
    table->resizeColumnsToContents();
    table->resizeRowsToContents();
}

void MainWindow::columnResize(int column, int, int neww)
{
    if (column < 0 || column >= static_cast<int>(columnWidths.size()))
        return;
    columnWidths[static_cast<size_t>(column)] = neww;
    // While the table is filled every view gets its widths of its own, and the container is
    // fitted at the end.
    if (rebuildingStepTable)
        return;
    QTableWidget* table = ui->tableWidgetMain;
    // The first view already has this width, and setting an equal width sends no further
    // sectionResized, so the method does not call itself again.
    for (int row = 0; row < table->rowCount(); ++row) {
        if (QTableView* view = stepView(row))
            view->setColumnWidth(column, neww);
    }
    table->resizeColumnsToContents();
}

void MainWindow::tableEdited(bool needRedraw)
{
    setModified(true);
    refreshSignalCell();
    // An edit committed while the table is being rebuilt shows in that rebuild.
    if (!needRedraw || rebuildingStepTable)
        return;
    QTableWidget* table = ui->tableWidgetMain;
    // Noted before processTestListChanges, which rebuilds the step table and so drops the
    // selection. The rebuild also removes the view whose model sent this signal. The row is
    // selected again if it still exists.
    const QModelIndexList selected = table->selectionModel()->selectedIndexes();
    const int row = selected.isEmpty() ? -1 : selected.first().row();
    processTestListChanges();
    if (row >= 0 && row < table->rowCount())
        table->selectRow(row);
}

void MainWindow::on_tableWidgetMain_itemSelectionChanged()
{
    QTableWidget* table = ui->tableWidgetMain;
    const bool hasSelection = table->selectionModel()->hasSelection();
    ui->actionStepRemove->setEnabled(hasSelection);
    ui->actionStepCopy->setEnabled(hasSelection);
    if (hasSelection)
        return;
    // Each embedded view has a selection of its own that the outer table does not clear, so a
    // marked cell would stay behind in a row that is no longer selected.
    for (int row = 0; row < table->rowCount(); ++row) {
        QTableView* view = stepView(row);
        if (view && view->selectionModel()->hasSelection())
            view->clearSelection();
    }
}

void MainWindow::tableMainCurrentCellChanged(int currentRow, int, int, int)
{
    // Only the user's moves count: a rebuild that removes the current row must not pull the
    // focus away from where the user is (the name field renames its test when it loses it).
    if (rebuildingStepTable)
        return;
    QTableWidget* table = ui->tableWidgetMain;
    table->setFocus();
    // Leaves a marked cell only in the row moved to; the other views would otherwise each keep
    // theirs.
    for (int row = 0; row < table->rowCount(); ++row) {
        if (row == currentRow)
            continue;
        QTableView* view = stepView(row);
        if (view && view->selectionModel()->hasSelection())
            view->clearSelection();
    }
}

void MainWindow::tableMainDoubleClicked(const QModelIndex& index)
{
    const Test* active = project.activeTest();
    // Column 1 of a COMTRADE test holds the file name, the one cell that is changed through a
    // dialog.
    if (!active || active->type() != TestType::Comtrade || index.column() != 1)
        return;
    const QString fileName = Dialogs::instance().openFileName(this, fileDelegate->fileCaption(),
                                                              fileDelegate->fileDirectory(), fileDelegate->fileFilter());
    if (fileName.isEmpty())
        return;
    // Writing through the model fires itemChanged, and on_tableWidgetMain_itemChanged then stores
    // the name in the test and marks the project.
    ui->tableWidgetMain->model()->setData(index, fileName, Qt::EditRole);
}

void MainWindow::on_actionHideSomeResults_triggered(bool checked)
{
    hideSomeResults = checked;
    // The limit on shown results is handed over when the models and the COMTRADE row are made, so
    // a change of the setting shows only after a rebuild.
    clearStepTable();
    fillStepTable();
}

void MainWindow::on_tableWidgetMain_itemChanged(QTableWidgetItem* item)
{
    if (fillingComtradeRow)
        return;
    Test* active = project.activeTest();
    if (!active)
        return;
    // The file name is the one cell stored back into the test; fillComtradeRow makes the others
    // read-only.
    if (active->type() == TestType::Comtrade && item->column() == 1)
        active->comtrade()->fileName = item->text().toUtf8();
    setModified(true);
    refreshSignalCell();
    ui->tableWidgetMain->resizeColumnsToContents();
}

void MainWindow::refreshSignalCell()
{
    // Edits of values are no structural change, so the list is not rebuilt for them; the
    // "Таблица тестирования" cell of the active test still follows what was typed.
    const Test* active = project.activeTest();
    QTableWidgetItem* cell = active ? ui->tableWidgetTests->item(project.activeTestIndex, 3) : nullptr;
    // The cell is null when no test is active or the list has no such row at the moment, and then
    // there is nothing to refresh.
    if (cell)
        cell->setText(testHasSignal(*active) ? QStringLiteral("+") : QStringLiteral("-"));
}
