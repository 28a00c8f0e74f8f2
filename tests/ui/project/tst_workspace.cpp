// The preferences, without a window.

#include "storage/workspace.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>
#include <memory>

namespace {

// An unreadable file gives an empty array, the same as an empty file. A check that some text is
// absent therefore also passes when the file was never written; only the checks for text that is
// present prove that it exists.
QByteArray fileText(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestWorkspace : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void firstStartWritesDefaults();
    void storedValues_data();
    void storedValues();
    void columnWidthsThatExist();
    void saveRemembersOnlyAFile();

private:
    // Owned by the running test: init() makes a new folder before each test function and each data
    // row, so no ini file carries over from one to the next.
    std::unique_ptr<QTemporaryDir> dir;
};

void TestWorkspace::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

void TestWorkspace::cleanup()
{
    // Destroying the QTemporaryDir deletes the folder with everything in it.
    dir.reset();
}

void TestWorkspace::firstStartWritesDefaults()
{
    const QString ini = dir->filePath(QStringLiteral("first.ini"));
    std::vector<int> widths;
    {
        // The inner scope ends the life of the QSettings object before the file is read: its
        // destructor writes pending changes to disk.
        QSettings settings(ini, QSettings::IniFormat);
        const Workspace::Preferences preferences = Workspace::load(settings, widths);
        QVERIFY(preferences.lastProjectFileName.isEmpty());
        QCOMPARE(preferences.maxVisibleBlockStates, 10);
        QCOMPARE(preferences.autosaveIntervalMs, 60000);
        QCOMPARE(preferences.blockStateIgnoreTime, 0.03);
    }
    // The vector went in empty and comes back with one 0 for each column, so callers need not size
    // it first.
    QCOMPARE(widths, std::vector<int>(Workspace::kColumnCount, 0));
    const QByteArray text = fileText(ini);
    // The line end pins the whole number; without it, 100 would match as well.
    QVERIFY(text.contains("MaxVisibleBlockStates=10\n"));
    QVERIFY(text.contains("AutosaveIntervalMs=60000\n"));
    QVERIFY(text.contains("BlockStateIgnoreTime=0.03"));
    QVERIFY(!text.contains("ProjectFileNameLast"));
    QVERIFY(!text.contains("ColumnWidhts"));
}

void TestWorkspace::storedValues_data()
{
    QTest::addColumn<QString>("maxVisible");
    QTest::addColumn<QString>("interval");
    QTest::addColumn<QString>("ignoreTime");
    QTest::addColumn<int>("expectedMaxVisible");
    QTest::addColumn<int>("expectedInterval");
    QTest::addColumn<double>("expectedIgnoreTime");

    QTest::newRow("stored values") << "3" << "1500" << "0.05" << 3 << 1500 << 0.05;
    // Only the interval has a fallback: text that is no number becomes 0 for the limit and the
    // ignore time, and that 0 is kept instead of the defaults 10 and 0.03.
    QTest::newRow("wrong types read as 0") << "viele" << "1000" << "x" << 0 << 1000 << 0.0;
    // A 0 ms timer would write the project on every pass of the event loop.
    QTest::newRow("interval not a number") << "10" << "often" << "0.03" << 10 << 60000 << 0.03;
    QTest::newRow("interval 0") << "10" << "0" << "0.03" << 10 << 60000 << 0.03;
    QTest::newRow("negative interval") << "10" << "-250" << "0.03" << 10 << 60000 << 0.03;
    QTest::newRow("negative limit is no unsigned number") << "-1" << "1000" << "0" << 0 << 1000 << 0.0;
    // 4294967295 is the largest 32-bit unsigned number. It is cut to the largest int, 2147483647;
    // a plain conversion would typically give -1.
    QTest::newRow("limit beyond int") << "4294967295" << "1000" << "0" << std::numeric_limits<int>::max() << 1000
                                      << 0.0;
}

void TestWorkspace::storedValues()
{
    QFETCH(QString, maxVisible);
    QFETCH(QString, interval);
    QFETCH(QString, ignoreTime);
    QFETCH(int, expectedMaxVisible);
    QFETCH(int, expectedInterval);
    QFETCH(double, expectedIgnoreTime);

    const QString ini = dir->filePath(QStringLiteral("stored.ini"));
    QFile file(ini);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Written as text, not through QSettings, so that values of the wrong type can be stored. Keys
    // outside any group belong to [General] in the ini format.
    file.write(QStringLiteral("[General]\nProjectFileNameLast=/p/a.prj\nMaxVisibleBlockStates=%1\n"
                              "AutosaveIntervalMs=%2\nBlockStateIgnoreTime=%3\n")
                   .arg(maxVisible, interval, ignoreTime)
                   .toUtf8());
    file.close();

    QSettings settings(ini, QSettings::IniFormat);
    std::vector<int> widths;
    const Workspace::Preferences preferences = Workspace::load(settings, widths);
    QCOMPARE(preferences.lastProjectFileName, QStringLiteral("/p/a.prj"));
    QCOMPARE(preferences.maxVisibleBlockStates, expectedMaxVisible);
    QCOMPARE(preferences.autosaveIntervalMs, expectedInterval);
    QCOMPARE(preferences.blockStateIgnoreTime, expectedIgnoreTime);
    // What the store holds is left as it is.
    QCOMPARE(settings.value(QStringLiteral("AutosaveIntervalMs")).toString(), interval);
}

void TestWorkspace::columnWidthsThatExist()
{
    const QString ini = dir->filePath(QStringLiteral("widths.ini"));
    QFile file(ini);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Key 32 must have no effect: its 999 appears nowhere in the expected widths, while 31 is
    // still taken.
    file.write("[ColumnWidhts]\n0=40\n3=90\n24=71\n29=72\n31=73\n32=999\n");
    file.close();

    QSettings settings(ini, QSettings::IniFormat);
    // The 7 shows which entries load() touched: columns without a stored width must keep the
    // caller's value and not fall back to 0.
    std::vector<int> widths(Workspace::kColumnCount, 7);
    Workspace::load(settings, widths);
    std::vector<int> expected(Workspace::kColumnCount, 7);
    expected[0] = 40;
    expected[3] = 90;
    expected[24] = 71;
    expected[29] = 72;
    expected[31] = 73;
    QCOMPARE(widths, expected);
}

void TestWorkspace::saveRemembersOnlyAFile()
{
    const QString ini = dir->filePath(QStringLiteral("save.ini"));
    std::vector<int> widths(Workspace::kColumnCount);
    // Each column gets its own width, 50 for column 0, 51 for column 1 and so on, so that swapped
    // columns would show.
    for (int c = 0; c < Workspace::kColumnCount; ++c)
        widths[static_cast<size_t>(c)] = 50 + c;
    {
        QSettings settings(ini, QSettings::IniFormat);
        Workspace::save(settings, QString(), widths);
    }
    QVERIFY(!fileText(ini).contains("ProjectFileNameLast"));
    {
        QSettings settings(ini, QSettings::IniFormat);
        Workspace::save(settings, QStringLiteral("/p/проект.prj"), widths);
    }
    QSettings settings(ini, QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("ProjectFileNameLast")).toString(), QStringLiteral("/p/проект.prj"));
    // From here on keys are relative to the group, so the project name has to be read before this
    // call.
    settings.beginGroup(QStringLiteral("ColumnWidhts"));
    // The loop below would miss surplus keys; the count catches them.
    QCOMPARE(settings.childKeys().size(), Workspace::kColumnCount);
    for (int c = 0; c < Workspace::kColumnCount; ++c)
        QCOMPARE(settings.value(QString::number(c)).toInt(), 50 + c);
}

QTEST_MAIN(TestWorkspace)
#include "tst_workspace.moc"
