#include "ui/window/windowstate.h"

#include <QOperatingSystemVersion>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// How the window opens the first time, and what it keeps of itself in the settings store.
class TestWindowState : public QObject {
    Q_OBJECT

private slots:
    void firstStartFitsTheScreen_data();
    void firstStartFitsTheScreen();
    void firstStartSplits();
    void savedStateComesBack();
    void storeWithoutTheKeysIsAFirstStart();
    void headerStyleOnlyOnWindows10_data();
    void headerStyleOnlyOnWindows10();
};

void TestWindowState::firstStartFitsTheScreen_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("size");
    // A 1366 × 768 laptop with a 40-pixel task bar: the whole width and height less the frame
    // and the title bar.
    QTest::newRow("laptop") << QRect(0, 0, 1366, 728) << QSize(1350, 688);
    QTest::newRow("full hd") << QRect(0, 0, 1920, 1040) << QSize(1600, 1000);
    // A second screen to the right of the first, with its task bar at the top.
    QTest::newRow("second screen") << QRect(1920, 30, 1366, 738) << QSize(1350, 698);
}

void TestWindowState::firstStartFitsTheScreen()
{
    QFETCH(QRect, available);
    QFETCH(QSize, size);
    const QRect geometry = WindowState::firstStartGeometry(available);
    QCOMPARE(geometry.size(), size);
    // The window's area and the title bar above it stay on the screen.
    QVERIFY(available.contains(geometry));
    QVERIFY(geometry.top() - available.top() >= WindowState::kFrameAllowance / 2);
    QVERIFY(std::abs(geometry.center().x() - available.center().x()) <= 1);
}

void TestWindowState::firstStartSplits()
{
    // 1366 less the window's margins: the tree takes a fifth.
    QCOMPARE(WindowState::firstStartProjectsSplit(1344), (QList<int>{268, 1076}));
    // A narrow window keeps a tree wide enough to read its names.
    QCOMPARE(WindowState::firstStartProjectsSplit(700), (QList<int>{180, 520}));
    QCOMPARE(WindowState::firstStartProjectsSplit(100), (QList<int>{100, 0}));
    QCOMPARE(WindowState::firstStartStepsSplit(600), (QList<int>{400, 200}));
    // The tests list keeps room for its rows: the steps give up what it needs beyond a third.
    QCOMPARE(WindowState::firstStartStepsSplit(600, 150), (QList<int>{400, 200}));
    QCOMPARE(WindowState::firstStartStepsSplit(600, 260), (QList<int>{340, 260}));
    QCOMPARE(WindowState::firstStartStepsSplit(200, 260), (QList<int>{0, 200}));
    // A 1366 × 768 screen less its task bar keeps the room; a lower one does not.
    QVERIFY(WindowState::keepsTestsRoom(728));
    QVERIFY(!WindowState::keepsTestsRoom(600));
}

void TestWindowState::savedStateComesBack()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("s.ini"));
    const WindowState::Saved saved{"geometry", "toolbars", "projects", "steps", true};
    {
        QSettings settings(file, QSettings::IniFormat);
        WindowState::save(settings, saved);
    }
    QSettings settings(file, QSettings::IniFormat);
    const WindowState::Saved loaded = WindowState::load(settings);
    QVERIFY(!loaded.empty());
    QCOMPARE(loaded.geometry, saved.geometry);
    QCOMPARE(loaded.toolbars, saved.toolbars);
    QCOMPARE(loaded.projectsSplitter, saved.projectsSplitter);
    QCOMPARE(loaded.stepsSplitter, saved.stepsSplitter);
    QVERIFY(loaded.projectsPanelHidden);
    QCOMPARE(settings.value(QStringLiteral("WindowGeometry")).toByteArray(), QByteArray("geometry"));
}

void TestWindowState::storeWithoutTheKeysIsAFirstStart()
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("ProjectFileNameLast"), QStringLiteral("/p/a.prj"));
    QVERIFY(WindowState::load(settings).empty());
    // A store written before the projects panel's key shows the panel.
    settings.setValue(QStringLiteral("WindowGeometry"), QByteArray("geometry"));
    QVERIFY(!WindowState::load(settings).projectsPanelHidden);
}

void TestWindowState::headerStyleOnlyOnWindows10_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<bool>("styled");
    QTest::newRow("Windows 10") << int(QOperatingSystemVersion::Windows) << 10 << 0 << true;
    QTest::newRow("Windows 8.1") << int(QOperatingSystemVersion::Windows) << 6 << 3 << false;
    QTest::newRow("Windows 7") << int(QOperatingSystemVersion::Windows) << 6 << 1 << false;
    QTest::newRow("macOS 10.14") << int(QOperatingSystemVersion::MacOS) << 10 << 14 << false;
    QTest::newRow("unknown 10") << int(QOperatingSystemVersion::Unknown) << 10 << 0 << false;
}

void TestWindowState::headerStyleOnlyOnWindows10()
{
    QFETCH(int, type);
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(bool, styled);
    const QOperatingSystemVersion system(static_cast<QOperatingSystemVersion::OSType>(type), major, minor);
    const QString sheet = WindowState::headerStyleSheet(system);
    QCOMPARE(!sheet.isEmpty(), styled);
    // The native headings of Windows 10 draw no line between the columns: the sheet draws one
    // on the right and at the bottom of every heading, and of the corner button.
    if (styled) {
        QVERIFY(sheet.contains(QStringLiteral("QHeaderView::section{")));
        QVERIFY(sheet.contains(QStringLiteral("QTableCornerButton::section{")));
        QCOMPARE(sheet.count(QStringLiteral("border-right: 1px solid #D8D8D8")), 2);
        QCOMPARE(sheet.count(QStringLiteral("border-bottom: 1px solid #D8D8D8")), 2);
    }
}

QTEST_GUILESS_MAIN(TestWindowState)
#include "tst_windowstate.moc"
