#include "channeldialogdriver.h"
#include "comtrade/comtradesetup.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Two analog channels, "IA " with its trailing blank and "Ub", and one digital channel.
const char kConfiguration[] = "station,device,1999\n"
                              "3,2A,1D\n"
                              "1,IA ,A,,A,0.1,0,0,-32767,32767,1,1,P\n"
                              "2,Ub,B,,kV,0.01,0,0,-32767,32767,1,1,P\n"
                              "1,Trip,,,0\n"
                              "50\n1\n1000,10\n"
                              "01/01/2024,00:00:00.000\n01/01/2024,00:00:00.000\n"
                              "ASCII\n1\n";

} // namespace

using namespace ChannelDialogDriver;

class TestComtradeSetup : public QObject {
    Q_OBJECT

private slots:
    void init();
    void formIsAsTheUserSeesIt();
    void offersTheAnalogNamesInFileOrder();
    void storedNamesAreMatchedExactly();
    void choosingWritesIntoTheTestAtOnce();
    void cancelKeepsTheChoice();
    void acceptingWithoutChangeReportsNone();
    void missingFileOffersNothing();
    void ignoredUnlessTheActiveTestIsComtrade();
    void constructionLeavesTheStoredChannels();

private:
    QPushButton* button(ComtradeSetup& dialog, QDialogButtonBox::StandardButton which)
    {
        return dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(which);
    }
    QTemporaryDir mDir;
    QString mConfiguration;
    Project mProject;
};

void TestComtradeSetup::init()
{
    mConfiguration = mDir.filePath(QStringLiteral("rec.cfg"));
    QFile file(mConfiguration);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(kConfiguration);
    file.close();
    ComtradeSignal signal;
    signal.fileName = mConfiguration.toUtf8();
    Test test(QByteArray("recording"));
    test.setComtrade(signal);
    mProject = Project(QByteArray("p"));
    mProject.tests = {test};
    mProject.activeTestIndex = 0;
}

void TestComtradeSetup::formIsAsTheUserSeesIt()
{
    ComtradeSetup dialog(&mProject);
    QCOMPARE(dialog.objectName(), QStringLiteral("ComtradeSetup"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Каналы COMTRADE"));
    QCOMPARE(button(dialog, QDialogButtonBox::Ok)->text(), QStringLiteral("Выбрать"));
    QCOMPARE(button(dialog, QDialogButtonBox::Cancel)->text(), QStringLiteral("Отмена"));
    QTableWidget* t = channelTable(dialog);
    QCOMPARE(t->columnCount(), 3);
    QCOMPARE(t->rowCount(), 10);
    QCOMPARE(t->horizontalHeaderItem(2)->text(), QStringLiteral("Канал COMTRADE"));
    QCOMPARE(t->item(3, 1)->text(), QStringLiteral("I0"));
    QCOMPARE(t->item(9, 0)->text(), QStringLiteral("10"));
    QVERIFY(!(t->item(0, 0)->flags() & Qt::ItemIsEditable));
    QVERIFY(!(t->item(0, 1)->flags() & Qt::ItemIsEditable));
    QVERIFY(t->item(0, 2)->flags() & Qt::ItemIsEditable);
    QVERIFY(t->verticalHeader()->isHidden());
}

void TestComtradeSetup::offersTheAnalogNamesInFileOrder()
{
    QCOMPARE(ComtradeSetup::readChannelNames(mConfiguration), (QStringList{"IA ", "Ub"}));
    ComtradeSetup dialog(&mProject);
    dialog.show();
    QCOMPARE(offered(dialog), (QStringList{"IA ", "Ub"}));
}

void TestComtradeSetup::storedNamesAreMatchedExactly()
{
    ComtradeSignal& signal = *mProject.tests[0].comtrade();
    signal.channel(OutputSignal::CurrentA) = "IA ";
    signal.channel(OutputSignal::CurrentB) = "ub"; // another letter case: not found
    signal.channel(OutputSignal::VoltageB) = "Ub";
    ComtradeSetup dialog(&mProject);
    dialog.show();
    QTableWidget* t = channelTable(dialog);
    QCOMPARE(t->item(0, 2)->text(), QStringLiteral("IA "));
    QCOMPARE(t->item(1, 2)->text(), QString());
    QCOMPARE(t->item(5, 2)->text(), QStringLiteral("Ub"));
    // A name the file lacks stays stored as it was.
    QCOMPARE(signal.channel(OutputSignal::CurrentB), QByteArray("ub"));
    QVERIFY(!dialog.isModified());
}

void TestComtradeSetup::choosingWritesIntoTheTestAtOnce()
{
    ComtradeSetup dialog(&mProject);
    dialog.setTest(0);
    dialog.show();
    QVERIFY(choose(dialog, 3, 1));
    QCOMPARE(mProject.tests[0].comtrade()->channel(OutputSignal::CurrentNull), QByteArray("Ub"));
    QVERIFY(dialog.isModified());
    // The same recorded channel may play on several outputs.
    QVERIFY(choose(dialog, 4, 1));
    QCOMPARE(mProject.tests[0].comtrade()->channel(OutputSignal::VoltageA), QByteArray("Ub"));
    button(dialog, QDialogButtonBox::Ok)->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(dialog.isModified());
}

void TestComtradeSetup::cancelKeepsTheChoice()
{
    ComtradeSetup dialog(&mProject);
    dialog.show();
    QVERIFY(choose(dialog, 0, 0));
    button(dialog, QDialogButtonBox::Cancel)->click();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(mProject.tests[0].comtrade()->channel(OutputSignal::CurrentA), QByteArray("IA "));
}

void TestComtradeSetup::acceptingWithoutChangeReportsNone()
{
    mProject.tests[0].comtrade()->channel(OutputSignal::CurrentC) = "IA ";
    ComtradeSetup dialog(&mProject);
    dialog.show();
    button(dialog, QDialogButtonBox::Ok)->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isModified());
    // Shown again, it starts afresh.
    dialog.show();
    QVERIFY(choose(dialog, 2, 1));
    QVERIFY(dialog.isModified());
    dialog.hide();
    dialog.show();
    QVERIFY(!dialog.isModified());
}

void TestComtradeSetup::missingFileOffersNothing()
{
    mProject.tests[0].comtrade()->fileName = mDir.filePath(QStringLiteral("none.cfg")).toUtf8();
    QVERIFY(ComtradeSetup::readChannelNames(QString::fromUtf8(mProject.tests[0].comtrade()->fileName)).isEmpty());
    ComtradeSetup dialog(&mProject);
    dialog.show();
    QVERIFY(offered(dialog).isEmpty());

    QFile broken(mDir.filePath(QStringLiteral("broken.cfg")));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("station\n3,2A\n");
    broken.close();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Invalid config line")));
    QVERIFY(ComtradeSetup::readChannelNames(broken.fileName()).isEmpty());
}

void TestComtradeSetup::ignoredUnlessTheActiveTestIsComtrade()
{
    ComtradeSetup dialog(&mProject);
    dialog.show();
    mProject.tests[0].clearComtrade();
    channelTable(dialog)->item(0, 2)->setText(QStringLiteral("IA "));
    QVERIFY(!dialog.isModified());
    QVERIFY(mProject.tests[0].makeComtrade());
    QCOMPARE(mProject.tests[0].comtrade()->channel(OutputSignal::CurrentA), QByteArray());
}

void TestComtradeSetup::constructionLeavesTheStoredChannels()
{
    mProject.tests[0].comtrade()->channel(OutputSignal::VoltageT) = "Ub";
    const Project before = mProject;
    ComtradeSetup dialog(&mProject);
    QCOMPARE(mProject, before);
    QVERIFY(!dialog.isModified());
}

QTEST_MAIN(TestComtradeSetup)
#include "tst_comtradesetup.moc"
