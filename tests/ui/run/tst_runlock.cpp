// What a run leaves within the user's reach, without a window: every action of the window's form
// and its other controls, and the enable states the window's rules want meanwhile.

#include "ui/run/runlock.h"

#include <QAction>
#include <QFile>
#include <QSet>
#include <QWidget>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// The objects of the form, by element ("action" or "widget"), read from the form itself.
QStringList formObjects(const QString& element)
{
    QFile form(QStringLiteral(RELVEX_SOURCE_DIR "/ui/window/mainwindow.ui"));
    if (!form.open(QIODevice::ReadOnly))
        return {};
    QStringList names;
    QXmlStreamReader xml(&form);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == element)
            names << xml.attributes().value(QStringLiteral("name")).toString();
    }
    return names;
}

// What stays usable while a run plays: Stop, the view switches, Help and About.
const QSet<QString> kUsableActions = {
    QStringLiteral("actionTestStop"),           QStringLiteral("actionViewMainToolBar"),
    QStringLiteral("actionViewProjectToolBar"), QStringLiteral("actionViewToolBarManageTests"), QStringLiteral("actionViewToolBarTestEdit"),
    QStringLiteral("actionViewToolBarTestExec"), QStringLiteral("actionViewAllToolbars"),
    QStringLiteral("actionHelp"),               QStringLiteral("actionAbout"),
};

} // namespace

class TestRunLock : public QObject {
    Q_OBJECT

private slots:
    void everyActionOfTheForm_data();
    void everyActionOfTheForm();
    void controlsOfTheWindow_data();
    void controlsOfTheWindow();
    void anActionTheTableDoesNotNameIsRefused();
    void rulesKeepDecidingDuringARun();
    void aRunDisablesTheRefusedObjectsAndGivesBackWhatTheirRulesWant();
};

void TestRunLock::everyActionOfTheForm_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("usable");
    const QStringList actions = formObjects(QStringLiteral("action"));
    QCOMPARE(actions.size(), 38);
    for (const QString& name : actions)
        QTest::newRow(qPrintable(name)) << name << kUsableActions.contains(name);
}

void TestRunLock::everyActionOfTheForm()
{
    QFETCH(QString, name);
    QFETCH(bool, usable);
    // Named, so that every action's rule is a decision, not a default.
    QVERIFY(RunLock::names().contains(name));
    QCOMPARE(RunLock::usableWhileRunning(name), usable);
}

void TestRunLock::controlsOfTheWindow_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("usable");

    // What changes the project, opens it or starts anything.
    for (const char* name : {"tableWidgetMain", "tableWidgetTests", "lineEditActiveTest", "projectsTreeWidget",
                             "pushButtonTestAdd", "pushButtonTestCopy", "pushButtonTestRemove", "pushButtonProjectClear",
                             "menuProject", "menuEditor", "mainToolBar", "toolBarTestEdit"})
        QTest::newRow(name) << QString::fromLatin1(name) << false;
    // Where Stop, the view switches, Help and About are reached.
    for (const char* name : {"menu", "menuTest", "menuView", "menuHelp", "toolBarTestExec"})
        QTest::newRow(name) << QString::fromLatin1(name) << true;
}

void TestRunLock::controlsOfTheWindow()
{
    QFETCH(QString, name);
    QFETCH(bool, usable);
    QVERIFY(formObjects(QStringLiteral("widget")).contains(name));
    QVERIFY(RunLock::names().contains(name));
    QCOMPARE(RunLock::usableWhileRunning(name), usable);
}

void TestRunLock::anActionTheTableDoesNotNameIsRefused()
{
    QVERIFY(!RunLock::usableWhileRunning(QStringLiteral("actionEditUndo")));
    QVERIFY(!RunLock::usableWhileRunning(QString()));
    // Every name of the table is an object of the form.
    const QStringList form = formObjects(QStringLiteral("action")) + formObjects(QStringLiteral("widget"));
    for (const QString& name : RunLock::names())
        QVERIFY2(form.contains(name), qPrintable(name));
}

void TestRunLock::rulesKeepDecidingDuringARun()
{
    RunLock lock;
    const QString save = QStringLiteral("actionProjectSave");
    const QString stop = QStringLiteral("actionTestStop");
    QVERIFY(!lock.isRunning());
    QCOMPARE(lock.shown(save, true), true);
    QCOMPARE(lock.shown(save, false), false);

    lock.begin();
    QVERIFY(lock.isRunning());
    lock.keep(save, true);
    QCOMPARE(lock.wanted(save), true);
    // A rule that decides during the run is kept; nothing refused shows enabled.
    QCOMPARE(lock.shown(save, false), false);
    QCOMPARE(lock.wanted(save), false);
    QCOMPARE(lock.shown(save, true), false);
    QCOMPARE(lock.wanted(save), true);
    QCOMPARE(lock.shown(stop, true), true);
    QCOMPARE(lock.shown(stop, false), false);
    lock.shown(save, false);
    lock.end();
    QVERIFY(!lock.isRunning());
    QCOMPARE(lock.wanted(save), false);
    QCOMPARE(lock.shown(save, true), true);

    // The next run starts from what its objects show then.
    lock.begin();
    lock.keep(save, true);
    lock.end();
    QCOMPARE(lock.wanted(save), true);
}

void TestRunLock::aRunDisablesTheRefusedObjectsAndGivesBackWhatTheirRulesWant()
{
    QWidget window;
    auto* save = new QAction(&window);
    save->setObjectName(QStringLiteral("actionProjectSave"));
    auto* stop = new QAction(&window);
    stop->setObjectName(QStringLiteral("actionTestStop"));
    auto* unnamedInTable = new QAction(&window);
    unnamedInTable->setObjectName(QStringLiteral("actionSomethingNew"));
    auto* withoutName = new QAction(&window);
    auto* tests = new QWidget(&window);
    tests->setObjectName(QStringLiteral("tableWidgetTests"));
    // An action of a child (a dock's toggle, a menu's own) is not one of the window's actions.
    auto* inner = new QWidget(&window);
    auto* innerAction = new QAction(inner);
    innerAction->setObjectName(QStringLiteral("actionProjectOpen"));
    auto* stranger = new QWidget(&window);
    stranger->setObjectName(QStringLiteral("labelSomething"));
    save->setEnabled(false);

    const std::vector<QObject*> refused = RunLock::refusedIn(window);
    const QSet<QObject*> found(refused.begin(), refused.end());
    QCOMPARE(found, (QSet<QObject*>{save, unnamedInTable, tests}));
    QCOMPARE(refused.size(), size_t(3));
    Q_UNUSED(withoutName);

    RunLock lock;
    lock.apply(refused, true);
    QVERIFY(lock.isRunning());
    QVERIFY(!save->isEnabled());
    QVERIFY(!unnamedInTable->isEnabled());
    QVERIFY(!tests->isEnabled());
    QVERIFY(stop->isEnabled());
    QVERIFY(innerAction->isEnabled());
    QVERIFY(stranger->isEnabled());
    // The project was saved while the run played: Save's rule now wants it enabled.
    QCOMPARE(lock.shown(save->objectName(), true), false);

    lock.apply(refused, false);
    QVERIFY(!lock.isRunning());
    QVERIFY(save->isEnabled());
    QVERIFY(unnamedInTable->isEnabled());
    QVERIFY(tests->isEnabled());
}

QTEST_MAIN(TestRunLock)
#include "tst_runlock.moc"
