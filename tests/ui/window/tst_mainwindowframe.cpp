// The main window as a frame: its widgets and actions, the hardware status line, the title and
// its modified mark, the display of a test run, and the view, help and About entries.

#include "tests/ui/windowfixture.h"

#include "ui/steps/stepsview.h"

#include <QAction>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QHash>
#include <QtTest>

#include "ui/run/runlock.h"

using namespace WindowSamples;

namespace {

// Flattens a menu, menu bar or toolbar into names in display order, so that one list comparison
// covers content, order and grouping. A submenu's action goes by the name of its menu, and a
// separator becomes "|".
QStringList entries(const QWidget* container)
{
    QStringList names;
    for (const QAction* action : container->actions()) {
        if (action->isSeparator())
            names << QStringLiteral("|");
        else if (action->menu())
            names << action->menu()->objectName();
        else
            names << action->objectName();
    }
    return names;
}

// Pixmaps have no equality operator, so icons are compared as images.
QImage pixmapImage(const QLabel* label)
{
    return label->pixmap(Qt::ReturnByValue).toImage();
}

// Loads through QPixmap rather than straight into a QImage, so that the expected picture has gone
// through the same conversion as the one taken from a label by pixmapImage().
QImage resourceImage(const char* path)
{
    return QPixmap(QString::fromLatin1(path)).toImage();
}

} // namespace

// Each test builds its own WindowFixture and window, so nothing carries over between tests or data
// rows. A project the window should start with has to be remembered by the fixture before open().
// Crate reports and run events are not waited for: the tests call the slots of fixture.run()
// themselves, in the order a run would bring them.
class TestMainWindowFrame : public QObject {
    Q_OBJECT

private slots:
    void widgetTree_data();
    void widgetTree();
    void geometryAndInitialState();
    void actions_data();
    void actions();
    void noTwoActionsShareAKey();
    void menusAndToolbars_data();
    void menusAndToolbars();
    void hardwareStatus_data();
    void hardwareStatus();
    void titleAndModifiedMark();
    void runDisplayFollowsEngineSignals();
    void stopActsAtOnce_data();
    void stopActsAtOnce();
    void rulesDecideAgainAfterARun();
    void viewSwitches();
    void helpAndAbout();
};

void TestMainWindowFrame::widgetTree_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("parentName");

    // Object name, class, and object name of the direct parent. The names double as row tags, and
    // other tests look widgets up by them, so renaming a widget means changing it here and there.
    const QList<QStringList> rows = {
        {"centralWidget", "QWidget", "MainWindow"},
        {"splitter_2", "QSplitter", "centralWidget"},
        {"projectsTreeWidget", "QTreeWidget", "splitter_2"},
        {"widget", "QWidget", "splitter_2"},
        {"lineEditActiveTest", "QLineEdit", "widget"},
        {"splitter", "QSplitter", "widget"},
        {"tableWidgetMain", "StepsView", "splitter"},
        {"widget_2", "QWidget", "splitter"},
        {"pushButtonTestAdd", "QPushButton", "widget_2"},
        {"pushButtonTestCopy", "QPushButton", "widget_2"},
        {"pushButtonTestRemove", "QPushButton", "widget_2"},
        {"pushButtonProjectClear", "QPushButton", "widget_2"},
        {"tableWidgetTests", "QTableWidget", "widget_2"},
        {"labelTestInProrgess", "QLabel", "centralWidget"},
        {"progressBarTest", "QProgressBar", "centralWidget"},
        {"menuBar", "QMenuBar", "MainWindow"},
        {"mainToolBar", "QToolBar", "MainWindow"},
        {"toolBarTestEdit", "QToolBar", "MainWindow"},
        {"toolBarTestExec", "QToolBar", "MainWindow"},
        {"statusBar", "QStatusBar", "MainWindow"},
    };
    for (const QStringList& row : rows)
        QTest::newRow(qPrintable(row[0])) << row[0] << row[1] << row[2];
}

void TestMainWindowFrame::widgetTree()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, parentName);

    WindowFixture fixture;
    MainWindow& window = fixture.open();
    const QWidget* widget = window.findChild<QWidget*>(name);
    QVERIFY(widget);
    // inherits() also accepts a subclass, so a widget may be replaced by a more specialised one
    // without changing its row.
    QVERIFY(widget->inherits(qPrintable(className)));
    // parentWidget() is the direct parent, so a widget moved one level up or down fails here even
    // though findChild(), which searches recursively, still finds it.
    QCOMPARE(widget->parentWidget()->objectName(), parentName);
}

void TestMainWindowFrame::geometryAndInitialState()
{
    WindowFixture fixture;
    MainWindow& window = fixture.open();

    // A first start takes the screen less the window system's frame (16 across, 40 above):
    // 800 × 600 offscreen.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // An available area of 1920 × 1040, for example, gives a window of 1904 × 1000. The size is
    // worked out from the screen in use, so the test holds on a real display too.
    QCOMPARE(window.size(), QSize(available.width() - 16, available.height() - 40));
    QVERIFY(!window.windowIcon().isNull());
    QCOMPARE(window.windowTitle(), QStringLiteral("Relvex - Новый проект"));

    // The layouts the form names, with their margins.
    const QHBoxLayout* manage = window.findChild<QHBoxLayout*>(QStringLiteral("horizontalLayoutManage"));
    QVERIFY(manage);
    // count() takes in every layout item, spacers and nested layouts as well as widgets, so it
    // need not match the number of buttons checked below.
    QCOMPARE(manage->count(), 5);
    QCOMPARE(manage->spacing(), 6);
    const QLayout* rightSide = window.findChild<QLayout*>(QStringLiteral("verticalLayout_2"));
    QVERIFY(rightSide);
    QCOMPARE(rightSide->contentsMargins(), QMargins(0, 0, 0, 0));
    const QLayout* central = window.findChild<QLayout*>(QStringLiteral("verticalLayout_3"));
    QVERIFY(central);
    QCOMPARE(central->contentsMargins(), QMargins(11, 11, 11, 11));
    // With collapsing off, dragging a splitter handle cannot shrink a pane to nothing and so lose
    // the tests list or the step table from view.
    QVERIFY(!fixture.child<QSplitter>("splitter")->childrenCollapsible());
    QVERIFY(!fixture.child<QSplitter>("splitter_2")->childrenCollapsible());
    QCOMPARE(fixture.child<QSplitter>("splitter")->orientation(), Qt::Vertical);

    // The icon-only buttons above the tests list.
    const QList<QPair<const char*, QString>> buttons = {{"pushButtonTestAdd", "Добавить тест"},
                                                        {"pushButtonTestCopy", "Копировать тест"},
                                                        {"pushButtonTestRemove", "Удалить тест"},
                                                        {"pushButtonProjectClear", "Очистить"}};
    // With no text on these buttons, the tooltip is the only wording that tells the user what each
    // one does, so it is checked together with the icon.
    for (const auto& [name, tip] : buttons) {
        const QPushButton* button = fixture.child<QPushButton>(name);
        QVERIFY(button->text().isEmpty());
        QVERIFY(!button->icon().isNull());
        QCOMPARE(button->toolTip(), tip);
    }

    // The tests list and the step table as the constructor sets them up.
    const QTableWidget* tests = fixture.testsList();
    // Has to pass before the labels are read: horizontalHeaderItem() returns null for a column
    // that does not exist, and a failed QCOMPARE leaves the test here.
    QCOMPARE(tests->columnCount(), 5);
    QStringList labels;
    for (int column = 0; column < 5; ++column)
        labels << tests->horizontalHeaderItem(column)->text();
    QCOMPARE(labels, QStringList({" № ", "Наименование теста", "Режим", "Таблица тестирования",
                                  "Результаты тестирования"}));
    QCOMPARE(tests->columnWidth(2), 250);
    QCOMPARE(tests->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(tests->selectionBehavior(), QAbstractItemView::SelectRows);
    // A header that cannot be clicked does not select a whole column, which fits a list where
    // selection means one row.
    QVERIFY(!tests->horizontalHeader()->sectionsClickable());
    QVERIFY(tests->verticalHeader()->isHidden());
    // One view of the steps under one header.
    const StepsView* steps = fixture.stepTable()->view();
    // isHidden() tells whether the widget itself was hidden on purpose; unlike isVisible() it does
    // not depend on the parents being shown.
    QVERIFY(!steps->header()->isHidden());
    QVERIFY(steps->alternatingRowColors());
    QVERIFY(!steps->hasAutoScroll());
    QCOMPARE(steps->verticalScrollMode(), QAbstractItemView::ScrollPerPixel);
    QVERIFY(fixture.child<QTreeWidget>("projectsTreeWidget")->isHeaderHidden());

    // Without a crate server the status line says so, and nothing can run.
    const QLabel* status = window.statusBar()->findChild<QLabel*>();
    QVERIFY(status);
    // This text arrives only once the event loop has run, so the check polls for it. The checks
    // after it rely on that state having settled.
    QTRY_COMPARE(status->text(), QStringLiteral("Сервер крейтов не отвечает"));
    QVERIFY(!fixture.action("actionTestRun")->isEnabled());
    QVERIFY(!fixture.nameField()->isEnabled());
    QCOMPARE(fixture.child<QProgressBar>("progressBarTest")->value(), 0);
    QCOMPARE(pixmapImage(fixture.child<QLabel>("labelTestInProrgess")), resourceImage(":/icons/test-idle.png"));
}

void TestMainWindowFrame::actions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("hasIcon");
    QTest::addColumn<QStringList>("places");
    QTest::addColumn<bool>("enabled");

    // The row tag is the action's object name, by which actions() finds it. The texts are Cyrillic
    // and go through UTF-8, the keys are plain ASCII. The last two values are the menus and
    // toolbars that hold the action, in any order, and its enabled state in a window opened
    // without a remembered project.
    auto row = [](const char* name, const char* text, const char* key, bool icon, const QStringList& places,
                  bool enabled = true) {
        QTest::newRow(name) << QString::fromUtf8(text) << QString::fromLatin1(key) << icon << places << enabled;
    };
    row("actionProjectCreate", "Создать", "Ctrl+N", true, {"menuProject", "mainToolBar"});
    row("actionProjectOpen", "Загрузить", "Ctrl+O", true, {"menuProject", "mainToolBar"});
    row("actionProjectSave", "Сохранить", "Ctrl+S", true, {"menuProject", "mainToolBar"});
    row("actionProjectSaveAs", "Сохранить как...", "Ctrl+Shift+S", false, {"menuProject"});
    row("actionProjectSetup", "Общие настройки", "Ctrl+T", true, {"menuProject", "mainToolBar"});
    row("actionExit", "Выход", "Ctrl+Q", false, {"menuProject"});
    // Run and Stop both start disabled: Run waits for a report of usable hardware, as
    // hardwareStatus() shows, and Stop for a run that has started.
    row("actionTestRun", "Запуск теста", "Ctrl+G", true, {"menuTest", "toolBarTestExec"}, false);
    row("actionTestStop", "Останов теста", "Ctrl+H", true, {"menuTest", "toolBarTestExec"}, false);
    row("actionTestReset", "Сброс", "Ctrl+R", true, {"menuEditor", "toolBarTestEdit"}, false);
    // Disabled and also hidden, which this table does not cover; helpAndAbout() checks the
    // visibility.
    row("actionHelp", "Помощь", "F1", true, {"menuHelp"}, false);
    row("actionAbout", "О программе", "", false, {"menuHelp"});
    row("actionStepManualAdd", "Добавить воздействие", "Ctrl+Shift+N", true, {"menuEditor", "toolBarTestEdit"});
    row("actionStepComtradeAdd", "Добавить сигнал из COMTRADE", "Ctrl+M", true, {"menuEditor", "toolBarTestEdit"});
    row("actionStepRemove", "Удалить воздействие", "Ctrl+B", true, {"menuEditor", "toolBarTestEdit"}, false);
    row("actionTestClear", "Очистить", "Ctrl+Shift+B", true, {"menuEditor", "toolBarTestEdit"});
    row("actionTestAdd", "Добавить тест", "Ctrl+Y", true, {"menuEditor"});
    row("actionTestRemove", "Удалить тест", "Ctrl+U", true, {"menuEditor"});
    row("actionViewMainToolBar", "Панель проекта", "Ctrl+Shift+1", false, {"menuViewToolbars"});
    row("actionViewProjectToolBar", "Панель инструментов проекта", "Ctrl+Shift+6", false, {"menuViewToolbars"});
    row("actionViewToolBarManageTests", "Управление тестами", "Ctrl+Shift+2", false, {"menuViewToolbars"});
    row("actionViewToolBarTestEdit", "Редактирование теста", "Ctrl+Shift+3", false, {"menuViewToolbars"});
    row("actionViewToolBarTestExec", "Выполнение теста", "Ctrl+Shift+4", false, {"menuViewToolbars"});
    row("actionViewAllToolbars", "Отобразить все панели", "", false, {"menuView"});
    row("actionStepComtradeEdit", "Параметры сигнала из COMTRADE", "Ctrl+Shift+M", true,
        {"menuEditor", "toolBarTestEdit"}, false);
    row("actionRefreshHardware", "Найти модули", "Ctrl+Shift+R", true, {"menuProject"});
    row("actionStepCopy", "Копировать воздействие", "", true, {"menuEditor", "toolBarTestEdit"}, false);
    row("actionTestCopy", "Копировать тест", "", true, {"menuEditor"});
    row("actionHideSomeResults", "Скрывать часть результатов", "", false, {"menuView"});
    // Export needs a manual test in the project, and a new project has none.
    // titleAndModifiedMark() shows it enabled for a project that has one.
    row("actionExportToCSV", "Экспорт в csv", "", false, {"menuProject"}, false);
    row("actionProtocolReport", "Протокол испытаний…", "", false, {"menuProject"});
    row("actionTestObject", "Объект испытаний…", "", false, {"menuProject"});
    row("actionTreeDirImport", "Импорт папки...", "", true, {"menu", "mainToolBar"});
    row("actionViewPreview", "Предпросмотр сигналов", "Ctrl+Shift+5", false, {"menuView"});
    // Nothing to undo in a freshly opened window.
    row("actionEditUndo", "Отменить", "Ctrl+Z", false, {"menuEditor"}, false);
    row("actionEditRedo", "Повторить", "Ctrl+Shift+Z", false, {"menuEditor"}, false);
    // No step is selected in a freshly opened window.
    row("actionStepInsert", "Вставить воздействие выше", "Ctrl+I", true, {"menuEditor", "toolBarTestEdit"}, false);
    row("actionStepUp", "Переместить воздействие вверх", "Ctrl+Shift+Up", true, {"menuEditor", "toolBarTestEdit"},
        false);
    row("actionStepDown", "Переместить воздействие вниз", "Ctrl+Shift+Down", true, {"menuEditor", "toolBarTestEdit"},
        false);
    // Also in the step table's own menu.
    row("actionStepFault", "Задать КЗ…", "", false, {"menuEditor"}, false);
}

void TestMainWindowFrame::actions()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    QFETCH(bool, hasIcon);
    QFETCH(QStringList, places);
    QFETCH(bool, enabled);

    WindowFixture fixture;
    MainWindow& window = fixture.open();
    // Equals the number of rows in actions_data(), so an action added to the window without a row
    // fails every row here; add the row and raise the number together. The name pattern leaves out
    // actions that have no such object name, for instance those that Qt creates for menus.
    QCOMPARE(window.findChildren<QAction*>(QRegularExpression(QStringLiteral("^action"))).size(), 39);

    const QAction* action = fixture.action(QTest::currentDataTag());
    QVERIFY(action);
    QCOMPARE(action->text(), text);
    // An empty key column builds an empty QKeySequence, which equals the shortcut of an action
    // that has none.
    QCOMPARE(action->shortcut(), QKeySequence(key));
    QCOMPARE(!action->icon().isNull(), hasIcon);
    QCOMPARE(action->isEnabled(), enabled);
    QStringList containers;
    for (const QWidget* widget : action->associatedWidgets()) {
        // An action can also be attached to other widgets, such as the window itself or a view
        // that offers it in a context menu. Only menus and toolbars count as places here.
        if (qobject_cast<const QMenu*>(widget) || qobject_cast<const QToolBar*>(widget))
            containers << widget->objectName();
    }
    // The associated widgets come in the order the action was added to them, which is not under
    // test, so both lists are sorted. The order inside a container is left to menusAndToolbars().
    containers.sort();
    places.sort();
    QCOMPARE(containers, places);
}

// Qt triggers neither of two enabled actions that share a shortcut in the same context; it reports
// the key as ambiguous. A clash would therefore make both keys seem dead without any error. All
// shortcuts of an action are gathered, not only the primary one.
void TestMainWindowFrame::noTwoActionsShareAKey()
{
    WindowFixture fixture;
    MainWindow& window = fixture.open();
    QHash<QKeySequence, QString> owners;
    for (const QAction* action : window.findChildren<QAction*>()) {
        for (const QKeySequence& key : action->shortcuts()) {
            // value() gives an empty string for a key not met yet, so the first action to use a
            // key becomes its owner and a second one fails with both names in the message.
            const QString other = owners.value(key);
            QVERIFY2(other.isEmpty(), qPrintable(QStringLiteral("%1: %2 and %3")
                                                     .arg(key.toString(), other, action->objectName())));
            owners.insert(key, action->objectName());
        }
    }
    // Ctrl+Y is the usual Redo key on Windows, but here it adds a test, and actions_data() gives
    // Redo Ctrl+Shift+Z. The check also proves that the loop above has really collected shortcuts.
    QCOMPARE(owners.value(QKeySequence(QStringLiteral("Ctrl+Y"))), QStringLiteral("actionTestAdd"));
}

void TestMainWindowFrame::menusAndToolbars_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("entries");

    // The tag is the container's object name, and for this one it is plain "menu". The lists are
    // in display order, in the notation of entries(): "|" for a separator, a menu's name for a
    // submenu.
    QTest::newRow("menu") << "Файл" << QStringList{"actionTreeDirImport"};
    QTest::newRow("menuProject") << "Проект"
                                 << QStringList{"actionProjectCreate", "actionProjectOpen", "actionProjectSave",
                                                "actionProjectSaveAs", "actionExportToCSV", "actionProtocolReport", "|",
                                                "actionProjectSetup", "actionTestObject",
                                                "actionRefreshHardware", "|", "actionExit"};
    QTest::newRow("menuEditor") << "Редактор"
                                << QStringList{"actionEditUndo", "actionEditRedo", "|",
                                               "actionTestAdd", "actionTestCopy", "actionTestRemove", "|",
                                               "actionStepManualAdd", "actionStepComtradeAdd", "actionStepComtradeEdit",
                                               "actionStepCopy", "actionStepRemove", "actionStepInsert",
                                               "actionStepUp", "actionStepDown", "actionStepFault", "actionTestReset",
                                               "actionTestClear"};
    QTest::newRow("menuTest") << "Тест" << QStringList{"actionTestRun", "actionTestStop"};
    QTest::newRow("menuView") << "Вид" << QStringList{"actionHideSomeResults", "actionViewAllToolbars", "menuViewToolbars",
                                                        "actionViewPreview"};
    QTest::newRow("menuViewToolbars") << "Показывать панели"
                                      << QStringList{"actionViewMainToolBar", "actionViewProjectToolBar",
                                                     "actionViewToolBarManageTests", "actionViewToolBarTestEdit",
                                                     "actionViewToolBarTestExec"};
    QTest::newRow("menuHelp") << "Справка" << QStringList{"actionHelp", "actionAbout"};
    // The toolbars have no window title, so the title column is empty for them.
    QTest::newRow("mainToolBar") << "" << QStringList{"actionTreeDirImport", "actionProjectCreate", "actionProjectOpen",
                                                      "actionProjectSave", "|", "actionProjectSetup"};
    QTest::newRow("toolBarTestEdit") << "" << QStringList{"actionStepManualAdd", "actionStepComtradeAdd",
                                                          "actionStepComtradeEdit", "actionStepCopy", "actionStepRemove",
                                                          "actionStepInsert", "actionStepUp", "actionStepDown",
                                                          "actionTestReset", "actionTestClear"};
    QTest::newRow("toolBarTestExec") << "" << QStringList{"actionTestRun", "actionTestStop"};
}

void TestMainWindowFrame::menusAndToolbars()
{
    QFETCH(QString, title);
    QFETCH(QStringList, entries);

    WindowFixture fixture;
    MainWindow& window = fixture.open();
    const QWidget* container = window.findChild<QWidget*>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(container);
    // The qualified call is needed: QFETCH has declared a local variable named entries that hides
    // the helper function.
    QCOMPARE(::entries(container), entries);
    if (const QMenu* menu = qobject_cast<const QMenu*>(container))
        QCOMPARE(menu->title(), title);
    else
        QCOMPARE(container->windowTitle(), title);

    // Does not depend on the row. menuViewToolbars is absent because it hangs under menuView and
    // not on the bar itself.
    QCOMPARE(::entries(window.menuBar()),
             QStringList({"menu", "menuProject", "menuEditor", "menuTest", "menuView", "menuHelp"}));
}

void TestMainWindowFrame::hardwareStatus_data()
{
    QTest::addColumn<QString>("firstTest");
    QTest::addColumn<QString>("crate");
    QTest::addColumn<QString>("master");
    QTest::addColumn<QString>("slave");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("runEnabled");

    // Each row starts from a report with a master module, so that Run holds the state that
    // report gives it; then the row's report arrives.
    QTest::newRow("no crate keeps Run") << "manual" << "" << "" << "" << "Крейт не найден" << true;
    // Differs from the row above only in the crate number, yet the outcome is the opposite: a
    // crate found without modules switches Run off, while a report of no crate at all leaves Run
    // as it was.
    QTest::newRow("crate without modules disables Run")
        << "manual" << "0042" << "" << "" << "Найден крейт 0042 без модулей VMK70" << false;
    QTest::newRow("one module") << "manual" << "0042" << "M-101" << ""
                                << "Найден крейт 0042 с одним модулем VMK70 M-101" << true;
    QTest::newRow("two modules") << "manual" << "0042" << "M-101" << "S-202"
                                 << "Найден крейт 0042 с модулями VMK70 M-101 (основной) и S-202 (дополнительный)"
                                 << true;
    QTest::newRow("COMTRADE first test") << "comtrade" << "0042" << "M-101" << ""
                                         << "Найден крейт 0042 с одним модулем VMK70 M-101" << true;
    // Both modules are present, so only the first test, which has no signal of either kind, keeps
    // Run off.
    QTest::newRow("first test without signal") << "none" << "0042" << "M-101" << "S-202"
                                               << "Найден крейт 0042 с модулями VMK70 M-101 (основной) и S-202 "
                                                  "(дополнительный)"
                                               << false;
    QTest::newRow("no tests") << "empty" << "0042" << "M-101" << ""
                              << "Найден крейт 0042 с одним модулем VMK70 M-101" << false;
}

// Sends two hardware reports to the run object and checks what the second makes of the status line
// and Run. The checks follow each call without polling, so the slot must have updated the window
// by the time it returns.
void TestMainWindowFrame::hardwareStatus()
{
    QFETCH(QString, firstTest);
    QFETCH(QString, crate);
    QFETCH(QString, master);
    QFETCH(QString, slave);
    QFETCH(QString, label);
    QFETCH(bool, runEnabled);

    WindowFixture fixture;
    std::vector<Test> tests;
    // The first test decides whether Run is allowed, so each row chooses its kind; "empty" matches
    // no branch and leaves the project without tests.
    if (firstTest == QLatin1String("manual"))
        tests.push_back(manualTest("a", 1));
    else if (firstTest == QLatin1String("comtrade"))
        tests.push_back(comtradeTest("a"));
    else if (firstTest == QLatin1String("none"))
        tests.push_back(Test("a"));
    // A playable second test that is also the active one. If Run looked at the active test, the
    // "none" row would end with Run enabled and fail.
    if (!tests.empty())
        tests.push_back(manualTest("b", 3));
    // The active test is a manual one with steps: Run follows the first test, not the active one.
    QVERIFY(!fixture.rememberProject(project("p", tests, tests.empty() ? -1 : 1)).isEmpty());
    MainWindow& window = fixture.open();
    QLabel* status = window.statusBar()->findChild<QLabel*>();
    QVERIFY(status);

    QString priorCrate = QStringLiteral("0042");
    Engine::Slot priorMaster{1, QStringLiteral("VMK70"), QStringLiteral("M-1")};
    Engine::Slot none;
    fixture.run()->onReadyCrate(priorCrate, priorMaster, none);
    const bool playable = firstTest == QLatin1String("manual") || firstTest == QLatin1String("comtrade");
    // Confirms the starting point. Without it, the row in which Run keeps its state could not tell
    // a state that was kept from one that was never set.
    QCOMPARE(fixture.action("actionTestRun")->isEnabled(), playable);

    // An empty module name in the row stands for an absent module and gets slot number 0. The row
    // with two modules thus sends slot 1 with M-101 as master and slot 2 with S-202 as slave.
    Engine::Slot masterSlot{master.isEmpty() ? 0 : 1, QStringLiteral("VMK70"), master};
    Engine::Slot slaveSlot{slave.isEmpty() ? 0 : 2, QStringLiteral("VMK70"), slave};
    fixture.run()->onReadyCrate(crate, masterSlot, slaveSlot);
    QCOMPARE(status->text(), label);
    QCOMPARE(fixture.action("actionTestRun")->isEnabled(), runEnabled);
}

void TestMainWindowFrame::titleAndModifiedMark()
{
    WindowFixture fixture;
    // The star belongs to the project name and has to survive: code that took the modified mark
    // off by removing stars from the title would damage this name too.
    const QString file = fixture.rememberProject(project("x*y", {manualTest("a", 1)}));
    MainWindow& window = fixture.open();
    const QString title = QStringLiteral("Relvex - x*y (%1)").arg(file);
    QCOMPARE(window.windowTitle(), title);
    QVERIFY(!window.isModified());

    // Set twice on purpose: the mark shows a state, so a second call must not append a second
    // star.
    window.setModified(true);
    window.setModified(true);
    QCOMPARE(window.windowTitle(), title + QLatin1Char('*'));
    QVERIFY(fixture.action("actionProjectSave")->isEnabled());
    // Enabled because the project holds a manual test; its modified state plays no part, as the
    // rows for a new project show.
    QVERIFY(fixture.action("actionExportToCSV")->isEnabled());

    window.setModified(false);
    QCOMPARE(window.windowTitle(), title);
    QVERIFY(!fixture.action("actionProjectSave")->isEnabled());

    // A new project: the plain title, and nothing to export without a manual test.
    fixture.action("actionProjectCreate")->trigger();
    QCOMPARE(window.windowTitle(), QStringLiteral("Relvex - Новый проект"));
    // Adding a test changes the project, hence the star. The new test is not a manual one yet, so
    // export stays disabled below even though the project now has a test.
    fixture.action("actionTestAdd")->trigger();
    QCOMPARE(window.windowTitle(), QStringLiteral("Relvex - Новый проект*"));
    QVERIFY(!fixture.action("actionExportToCSV")->isEnabled());
}

// Walks one run through its stages: locked, started, a step in progress, an error, finished. The
// order matters, since each stage is checked on top of what the one before has left, and only the
// last one unlocks the window.
void TestMainWindowFrame::runDisplayFollowsEngineSignals()
{
    WindowFixture fixture;
    // Three steps, so row 2 reported further down is the last valid one, and the table has to hold
    // three rows again at the end.
    QVERIFY(!fixture.rememberProject(project("p", {manualTest("a", 3)})).isEmpty());
    MainWindow& window = fixture.open();
    const QList<QWidget*> locked = {fixture.child<QWidget>("menuProject"),     fixture.child<QWidget>("menuEditor"),
                                    fixture.child<QWidget>("mainToolBar"),     fixture.child<QWidget>("projectsTreeWidget"),
                                    fixture.testsList(),                       fixture.child<QWidget>("toolBarTestEdit"),
                                    fixture.stepTable()->view(),               fixture.child<QWidget>("pushButtonTestAdd"),
                                    fixture.child<QWidget>("pushButtonTestRemove"), fixture.nameField()};
    // These hold what the user may need while signals play, Stop above all, so locking the window
    // as a whole would be wrong.
    const QList<QWidget*> reachable = {fixture.child<QWidget>("menuTest"), fixture.child<QWidget>("menuView"),
                                       fixture.child<QWidget>("menuHelp"), fixture.child<QWidget>("menu"),
                                       fixture.child<QWidget>("toolBarTestExec")};
    QLabel* indicator = fixture.child<QLabel>("labelTestInProrgess");
    QProgressBar* progress = fixture.child<QProgressBar>("progressBarTest");

    fixture.run()->enterRunState();
    for (QWidget* widget : locked)
        QVERIFY2(!widget->isEnabled(), qPrintable(widget->objectName()));
    for (QWidget* widget : reachable)
        QVERIFY2(widget->isEnabled(), qPrintable(widget->objectName()));
    // Checked apart from their containers: actionTestRun, for one, sits in menuTest and
    // toolBarTestExec, which both stay enabled, so only its own state keeps a second run from
    // being started.
    for (const char* name : {"actionTestRun", "actionTestAdd", "actionTestCopy", "actionTestRemove"})
        QVERIFY2(!fixture.action(name)->isEnabled(), name);
    // Every object the run lock names is one of the window's; the refused ones are out of
    // reach, and so is every action the lock does not let through.
    for (const QString& name : RunLock::names()) {
        const QList<QObject*> found = window.findChildren<QObject*>(name);
        // The lock finds its objects by name. A renamed object would give 0 matches and a
        // duplicated name more than 1, and in either case the lock could miss what it is meant to
        // refuse.
        QVERIFY2(found.size() == 1, qPrintable(name));
        // Read as a property because the names cover both widgets and actions, which share no base
        // class with isEnabled() but both have an "enabled" property.
        if (!RunLock::usableWhileRunning(name))
            QVERIFY2(!found.first()->property("enabled").toBool(), qPrintable(name));
    }
    // Looks from the other side, from the window to the lock: an action added to the window but
    // forgotten by the lock would stay enabled and fail here. Only direct children are taken,
    // which leaves out the actions that child widgets own.
    for (const QAction* action : window.findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!RunLock::usableWhileRunning(action->objectName()))
            QVERIFY2(!action->isEnabled(), qPrintable(action->objectName()));
    }

    fixture.run()->onTestStarted();
    QCOMPARE(pixmapImage(indicator), resourceImage(":/icons/test-active.png"));
    QVERIFY(fixture.action("actionTestStop")->isEnabled());

    // The arguments are the step's row, counted from 0, and the value for the progress bar. Row 2
    // is therefore the third step, and it must be the only one selected.
    fixture.run()->onTestProgress(2, 40);
    QCOMPARE(progress->value(), 40);
    QCOMPARE(fixture.stepTable()->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(fixture.stepTable()->selectionModel()->selectedRows().first().row(), 2);

    // The first text is the message the user reads, the second goes into the dialog's details.
    fixture.run()->onTestError(QStringLiteral("Компьютер не успел подготовить сигнал вовремя, тест прерван."),
                               QStringLiteral("Not enough performance"));
    QCOMPARE(fixture.dialogs.shown.size(), 1);
    QCOMPARE(fixture.dialogs.shown.first().kind, QStringLiteral("critical"));
    QCOMPARE(fixture.dialogs.shown.first().title, QStringLiteral("Ошибка в тесте"));
    QCOMPARE(fixture.dialogs.shown.first().text, QStringLiteral("Компьютер не успел подготовить сигнал вовремя, тест прерван."));
    QCOMPARE(fixture.dialogs.shown.first().details, QStringLiteral("Not enough performance"));
    // An error alone does not end the run. The window stays locked until the closing progress
    // report below, so code that handles an error must not unlock it early.
    QVERIFY(!fixture.testsList()->isEnabled());

    // A step of -1 marks the end of the run. It unlocks the window, puts the idle picture back and
    // returns the bar to 0.
    fixture.run()->onTestProgress(-1, 0);
    for (QWidget* widget : locked)
        QVERIFY2(widget->isEnabled(), qPrintable(widget->objectName()));
    QCOMPARE(pixmapImage(indicator), resourceImage(":/icons/test-idle.png"));
    QCOMPARE(progress->value(), 0);
    QVERIFY(fixture.action("actionTestRun")->isEnabled());
    QVERIFY(!fixture.action("actionTestStop")->isEnabled());
    QVERIFY(fixture.action("actionTestAdd")->isEnabled());
    // The list and the step table are rebuilt, with the active test selected again.
    QCOMPARE(fixture.testsList()->selectionModel()->selectedRows().first().row(), 0);
    QCOMPARE(fixture.stepTable()->rowCount(), 3);
}

void TestMainWindowFrame::stopActsAtOnce_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("Stop") << false;
    QTest::newRow("Esc") << true;
}

// Both rows follow the same path and differ only in how the stop is asked for, which holds Esc and
// the Stop action to the same behaviour.
void TestMainWindowFrame::stopActsAtOnce()
{
    QFETCH(bool, escape);
    WindowFixture fixture;
    MainWindow& window = fixture.open();
    // Shortcuts are matched only in the active window, so without this wait the Esc key could go
    // nowhere and the second row would fail at random.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QAction* stop = fixture.action("actionTestStop");
    // Esc is no key of the window's while nothing plays.
    QTest::keyClick(&window, Qt::Key_Escape);
    QVERIFY(!stop->isEnabled());

    // The same two calls, in the same order, as in runDisplayFollowsEngineSignals(): first the
    // lock, then the start, after which Stop is available.
    fixture.run()->enterRunState();
    fixture.run()->onTestStarted();
    QVERIFY(stop->isEnabled());
    if (escape)
        QTest::keyClick(&window, Qt::Key_Escape);
    else
        stop->trigger();
    // No question: while it waited for an answer the signals would play on.
    QVERIFY(fixture.dialogs.shown.isEmpty());
    // Stop goes off with the first request, so it cannot be asked for again while the run is
    // winding down.
    QVERIFY(!stop->isEnabled());
    // The run ends only with the engine's last progress report.
    QVERIFY(!fixture.testsList()->isEnabled());
    // Nothing is playing in this test, so the closing report that would follow a stop is sent by
    // hand.
    fixture.run()->onTestProgress(-1, 0);
    QVERIFY(fixture.testsList()->isEnabled());
    QVERIFY(fixture.dialogs.shown.isEmpty());
}

// What the window's rules decide while a run refuses their objects shows once it is over; a
// refused object is not simply enabled again.
void TestMainWindowFrame::rulesDecideAgainAfterARun()
{
    WindowFixture fixture;
    // A single COMTRADE test explains the table below: nothing to export, no manual step or second
    // signal to add, but a signal whose parameters can be edited.
    QVERIFY(!fixture.rememberProject(project("p", {comtradeTest("C", "rec.cfg")})).isEmpty());
    MainWindow& window = fixture.open();
    QVERIFY(!window.isModified());
    // Save is enabled although the project is not modified, so turning it off during the run makes
    // a difference that can be seen afterwards.
    const QMap<QString, bool> idle = {
        {"actionProjectSave", true},    {"actionExportToCSV", false},    {"actionStepCopy", false},
        {"actionStepRemove", false},    {"actionStepManualAdd", false},  {"actionStepComtradeAdd", false},
        {"actionStepComtradeEdit", true}, {"actionTestReset", true},     {"actionHelp", false},
    };
    for (auto it = idle.cbegin(); it != idle.cend(); ++it)
        QVERIFY2(fixture.action(qPrintable(it.key()))->isEnabled() == it.value(), qPrintable(it.key()));

    fixture.run()->enterRunState();
    fixture.run()->onTestStarted();
    // A rule that decides during the run: the project counts as saved.
    window.setModified(false);
    // Passes on account of the lock alone; whether the rule was remembered shows only after the
    // run, in the second loop.
    QVERIFY(!fixture.action("actionProjectSave")->isEnabled());
    fixture.run()->onTestProgress(-1, 0);

    QMap<QString, bool> after = idle;
    // Only this entry differs. A lock that put back the states it had found would enable Save
    // again, and one that enabled everything would wrongly switch on actionStepCopy and
    // actionHelp, so the loop catches both.
    after["actionProjectSave"] = false;
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        QVERIFY2(fixture.action(qPrintable(it.key()))->isEnabled() == it.value(), qPrintable(it.key()));
    QVERIFY(!fixture.action("actionHelp")->isVisible());
}

void TestMainWindowFrame::viewSwitches()
{
    WindowFixture fixture;
    fixture.open();
    // Maps each switch to what it really shows and hides. The names mislead: actionViewMainToolBar
    // controls the project tree, while actionViewProjectToolBar controls mainToolBar. One switch
    // may cover several widgets, as the four buttons for managing tests show.
    const QList<QPair<const char*, QList<QWidget*>>> switches = {
        {"actionViewMainToolBar", {fixture.child<QWidget>("projectsTreeWidget")}},
        {"actionViewProjectToolBar", {fixture.child<QWidget>("mainToolBar")}},
        {"actionViewToolBarManageTests",
         {fixture.child<QWidget>("pushButtonTestAdd"), fixture.child<QWidget>("pushButtonTestCopy"),
          fixture.child<QWidget>("pushButtonTestRemove"), fixture.child<QWidget>("pushButtonProjectClear")}},
        {"actionViewToolBarTestEdit", {fixture.child<QWidget>("toolBarTestEdit")}},
        {"actionViewToolBarTestExec", {fixture.child<QWidget>("toolBarTestExec")}},
    };
    for (const auto& [name, widgets] : switches) {
        QAction* action = fixture.action(name);
        QVERIFY2(action->isChecked(), name);
        // isVisible() is true only if all parents are shown as well, so this relies on open()
        // having shown the window.
        for (QWidget* widget : widgets)
            QVERIFY(widget->isVisible());
        action->trigger();
        QVERIFY(!action->isChecked());
        for (QWidget* widget : widgets)
            QVERIFY2(!widget->isVisible(), name);
    }

    // The loop has left all five switches off. One trigger must bring back the widgets and also
    // check the switches again, or the menu would no longer match what is on screen.
    fixture.action("actionViewAllToolbars")->trigger();
    for (const auto& [name, widgets] : switches) {
        QVERIFY2(fixture.action(name)->isChecked(), name);
        for (QWidget* widget : widgets)
            QVERIFY2(widget->isVisible(), name);
    }
}

void TestMainWindowFrame::helpAndAbout()
{
    WindowFixture fixture;
    fixture.open();
    QAction* help = fixture.action("actionHelp");
    QVERIFY(!help->isEnabled());
    QVERIFY(!help->isVisible());
    // The action's handler, reached as a shortcut or a menu would reach it were it shown.
    emit help->triggered(false);
    // Triggered normally, since this action is enabled; trigger() on the disabled Help action
    // would have done nothing.
    fixture.action("actionAbout")->trigger();

    // The fixture records dialogs in the order they were asked for, so entry 0 belongs to Help and
    // entry 1 to About.
    QCOMPARE(fixture.dialogs.kinds(), QStringList({"information", "about"}));
    QCOMPARE(fixture.dialogs.shown[0].title, QStringLiteral("Помощь"));
    QCOMPARE(fixture.dialogs.shown[0].text, QStringLiteral("Инструкция находится в разработке"));
    QCOMPARE(fixture.dialogs.shown[1].title, QStringLiteral("О программе"));
    // Checked in pieces, so the wording between them may change freely. The version is written out
    // here and has to be raised together with the program's; the line breaks around it make sure
    // that it stands as a paragraph of its own.
    const QString about = fixture.dialogs.shown[1].text;
    QVERIFY(about.contains(QStringLiteral("релейной защиты")));
    QVERIFY(about.contains(QStringLiteral("\"Блок контакт\"")));
    QVERIFY(about.contains(QStringLiteral("\n\nВерсия 1.3.3.0\n\n")));
    QVERIFY(about.endsWith(QStringLiteral("\nRelvex 2023 г.")));
}

// Creates a full QApplication, which the window and its widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestMainWindowFrame)
#include "tst_mainwindowframe.moc"
