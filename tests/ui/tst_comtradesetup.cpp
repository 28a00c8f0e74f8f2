/*
 * Drives the channel dialog of a COMTRADE test through its real widgets and compares what the
 * table shows with what the project stores. Before each test function, init() writes a small
 * recording configuration and builds a one-test project that points to it. A test function then
 * adjusts the stored signal, constructs the dialog on the shared project, shows it, and edits
 * cells or clicks buttons. Results are read back both from the cells and from the project, because
 * the dialog writes into the project directly. The order matters: stored channels and file names
 * are set before show(), which is when the table takes them up.
 */
#include "channeldialogdriver.h"
#include "comtrade/comtradesetup.h"
#include "tests/comtrade/warningcapture.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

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

// Qt Test runs the slots on one object, so the members outlive a single test function and init()
// has to reset them. Dialogs are locals holding a pointer to mProject, which therefore outlives
// them.
class TestComtradeSetup : public QObject {
    Q_OBJECT

private slots:
    // Qt Test recognises this slot by its name and runs it before each test function, and again
    // before each row of a data-driven one.
    void init();
    void formIsAsTheUserSeesIt();
    void offersTheAnalogNamesInFileOrder();
    void storedNamesAreMatchedExactly();
    void choosingWritesIntoTheTestAtOnce();
    void aChoiceCanBeSetBackToNone();
    void cancelKeepsTheChoice();
    void acceptingWithoutChangeReportsNone();
    void suggestsByNameForTheUserToConfirm_data();
    void suggestsByNameForTheUserToConfirm();
    void suggestsNothingOnceAChannelIsChosen();
    void showsTheRecordingsRatesAndDuration_data();
    void showsTheRecordingsRatesAndDuration();
    void missingFileOffersNothing();
    void cellsShowTheActiveTestOnly();
    void ignoredUnlessTheActiveTestIsComtrade();
    void constructionLeavesTheStoredChannels();

private:
    // Finds the button by its standard role, so a changed caption fails the form test alone and
    // not the tests that merely click.
    QPushButton* button(ComtradeSetup& dialog, QDialogButtonBox::StandardButton which)
    {
        return dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(which);
    }
    // Column 2 holds the chosen channel's name and column 3 its unit; rows follow the outputs from
    // zero, so row 0 is CurrentA and row 9 is VoltageT.
    QString cell(ComtradeSetup& dialog, int row, int column = 2) { return channelTable(dialog)->item(row, column)->text(); }
    QString writeConfiguration(const QString& name, const QByteArray& text);
    // Refers to the first test whatever activeTestIndex says, and needs that test to hold a
    // COMTRADE signal. The lookup is repeated on each call, so no reference is kept while the list
    // of tests grows.
    ComtradeSignal& stored() { return *mProject.tests[0].comtrade(); }

    QTemporaryDir mDir;
    QString mConfiguration;
    Project mProject;
};

// Overwrites a file of the same name left by an earlier test. The QFile closes on return, so the
// text is on disk before the caller uses the path.
QString TestComtradeSetup::writeConfiguration(const QString& name, const QByteArray& text)
{
    QFile file(mDir.filePath(name));
    // QVERIFY returns from its function without a value, which a function returning QString cannot
    // do, so a failed or short write ends the run instead.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        qFatal("cannot write %s", qPrintable(file.fileName()));
    return file.fileName();
}

void TestComtradeSetup::init()
{
    mConfiguration = writeConfiguration(QStringLiteral("rec.cfg"), kConfiguration);
    ComtradeSignal signal;
    signal.fileName = mConfiguration.toUtf8();
    // A test with a choice made: the dialog then suggests nothing.
    signal.channel(OutputSignal::VoltageT) = "Ub";
    Test test(QByteArray("recording"));
    test.setComtrade(signal);
    // Replacing the whole project drops tests and choices that the previous test function left
    // behind.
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
    QCOMPARE(t->columnCount(), 4);
    // One row for each output. The first column counts from one, so row 9 reads "10" below.
    QCOMPARE(t->rowCount(), 10);
    QCOMPARE(t->horizontalHeaderItem(2)->text(), QStringLiteral("Канал COMTRADE"));
    QCOMPARE(t->horizontalHeaderItem(3)->text(), QStringLiteral("Ед. изм."));
    QCOMPARE(t->item(3, 1)->text(), QStringLiteral("I0"));
    QCOMPARE(t->item(9, 0)->text(), QStringLiteral("10"));
    QVERIFY(!(t->item(0, 0)->flags() & Qt::ItemIsEditable));
    QVERIFY(!(t->item(0, 1)->flags() & Qt::ItemIsEditable));
    QVERIFY(t->item(0, 2)->flags() & Qt::ItemIsEditable);
    QVERIFY(!(t->item(0, 3)->flags() & Qt::ItemIsEditable));
    QVERIFY(t->verticalHeader()->isHidden());
    QVERIFY(dialog.findChild<QLabel*>(QStringLiteral("labelRecording")));
}

void TestComtradeSetup::offersTheAnalogNamesInFileOrder()
{
    // The blank in "IA " must survive reading, since names are matched exactly, and the digital
    // channel "Trip" must not be offered.
    QCOMPARE(ComtradeSetup::readChannelNames(mConfiguration), (QStringList{"IA ", "Ub"}));
    ComtradeSetup dialog(&mProject);
    dialog.show();
    QCOMPARE(entries(dialog), (QStringList{"(нет)", "IA ", "Ub"}));
    // Each entry tells its channel's unit.
    QTableWidget* table = channelTable(dialog);
    QStyleOptionViewItem option;
    // The delegate hands over a new editor, which the unique_ptr deletes before the dialog goes;
    // being destroyed first, it also leaves its parent viewport, so it is not deleted twice.
    std::unique_ptr<QWidget> editor(table->itemDelegateForColumn(2)->createEditor(table->viewport(), option,
                                                                                  table->model()->index(0, 2)));
    auto* combo = qobject_cast<QComboBox*>(editor.get());
    // Entry 0 is "(нет)", so the recording's first channel is entry 1.
    QCOMPARE(combo->itemData(1, Qt::ToolTipRole).toString(), QStringLiteral("Единицы: A"));
    QCOMPARE(combo->itemData(2, Qt::ToolTipRole).toString(), QStringLiteral("Единицы: kV"));
}

void TestComtradeSetup::storedNamesAreMatchedExactly()
{
    stored().channel(OutputSignal::CurrentA) = "IA ";
    stored().channel(OutputSignal::CurrentB) = "ub"; // another letter case: not found
    stored().channel(OutputSignal::VoltageB) = "Ub";
    ComtradeSetup dialog(&mProject);
    dialog.show();
    QCOMPARE(cell(dialog, 0), QStringLiteral("IA "));
    QCOMPARE(cell(dialog, 0, 3), QStringLiteral("A"));
    QCOMPARE(cell(dialog, 5), QStringLiteral("Ub"));
    QCOMPARE(cell(dialog, 5, 3), QStringLiteral("kV"));
    // A name the file lacks shows as what it is, struck out, and stays stored as it was.
    QTableWidgetItem* missing = channelTable(dialog)->item(1, 2);
    QCOMPARE(missing->text(), QStringLiteral("ub"));
    QVERIFY(missing->font().strikeOut());
    QCOMPARE(missing->toolTip(), QStringLiteral("Такого канала нет в записи: выход выдаёт 0 В"));
    QCOMPARE(cell(dialog, 1, 3), QString());
    // Showing an unknown name must not clear it: the project still holds "ub", and the dialog does
    // not count as modified.
    QCOMPARE(stored().channel(OutputSignal::CurrentB), QByteArray("ub"));
    QVERIFY(!dialog.isModified());
}

void TestComtradeSetup::choosingWritesIntoTheTestAtOnce()
{
    ComtradeSetup dialog(&mProject);
    dialog.setTest(0);
    dialog.show();
    // The last argument counts the recorded channels from zero, leaving out "(нет)": 1 is "Ub".
    // Row 3 is the I0 output.
    QVERIFY(choose(dialog, 3, 1));
    QCOMPARE(stored().channel(OutputSignal::CurrentNull), QByteArray("Ub"));
    QCOMPARE(cell(dialog, 3, 3), QStringLiteral("kV"));
    QVERIFY(dialog.isModified());
    // The same recorded channel may play on several outputs.
    QVERIFY(choose(dialog, 4, 1));
    QCOMPARE(stored().channel(OutputSignal::VoltageA), QByteArray("Ub"));
    button(dialog, QDialogButtonBox::Ok)->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // Accepting must not reset the flag, as it is read after the dialog has closed.
    QVERIFY(dialog.isModified());
}

void TestComtradeSetup::aChoiceCanBeSetBackToNone()
{
    stored().channel(OutputSignal::CurrentA) = "IA ";
    ComtradeSetup dialog(&mProject);
    dialog.show();
    QCOMPARE(cell(dialog, 0, 3), QStringLiteral("A"));
    // -1 stands for "(нет)"; it stores an empty name and clears the unit along with the cell.
    QVERIFY(choose(dialog, 0, -1));
    QCOMPARE(stored().channel(OutputSignal::CurrentA), QByteArray());
    QCOMPARE(cell(dialog, 0), QString());
    QCOMPARE(cell(dialog, 0, 3), QString());
    QVERIFY(dialog.isModified());
}

void TestComtradeSetup::cancelKeepsTheChoice()
{
    ComtradeSetup dialog(&mProject);
    dialog.show();
    QVERIFY(choose(dialog, 0, 0));
    // The choice is already in the project when Cancel is clicked, so rejecting the dialog does
    // not roll it back.
    button(dialog, QDialogButtonBox::Cancel)->click();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(stored().channel(OutputSignal::CurrentA), QByteArray("IA "));
}

void TestComtradeSetup::acceptingWithoutChangeReportsNone()
{
    stored().channel(OutputSignal::CurrentC) = "IA ";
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
    // The flag covers one showing: the choice made before hide() stays stored but no longer counts
    // as a change.
    QVERIFY(!dialog.isModified());
}

void TestComtradeSetup::suggestsByNameForTheUserToConfirm_data()
{
    // The button travels as an int and is cast back to StandardButton where it is clicked.
    QTest::addColumn<int>("ending");
    QTest::addColumn<bool>("kept");
    QTest::newRow("Выбрать") << int(QDialogButtonBox::Ok) << true;
    QTest::newRow("Отмена") << int(QDialogButtonBox::Cancel) << false;
}

void TestComtradeSetup::suggestsByNameForTheUserToConfirm()
{
    QFETCH(int, ending);
    QFETCH(bool, kept);
    // Clears the "Ub" that init() puts on VoltageT, since one chosen channel is enough to stop the
    // suggestions. The file name goes with it and has to be set again.
    stored() = ComtradeSignal();
    stored().fileName = mConfiguration.toUtf8();
    ComtradeSetup dialog(&mProject);
    dialog.show();
    // "IA " is plainly phase A's current, "Ub" (in kV) phase B's voltage.
    QTableWidgetItem* ia = channelTable(dialog)->item(0, 2);
    QCOMPARE(ia->text(), QStringLiteral("IA "));
    QVERIFY(ia->font().italic());
    QCOMPARE(ia->toolTip(), QStringLiteral("Предложено по имени канала: «Выбрать» подтверждает выбор"));
    QCOMPARE(cell(dialog, 5), QStringLiteral("Ub"));
    QCOMPARE(cell(dialog, 5, 3), QStringLiteral("kV"));
    for (int row : {1, 2, 3, 4, 6, 7, 8, 9})
        QCOMPARE(cell(dialog, row), QString());
    // Only confirmed, not yet taken.
    QCOMPARE(stored().channel(OutputSignal::CurrentA), QByteArray());
    QVERIFY(!dialog.isModified());
    // A suggestion the user changes is his choice at once; the other waits for the button.
    QVERIFY(choose(dialog, 5, -1));
    QCOMPARE(stored().channel(OutputSignal::VoltageB), QByteArray());
    QVERIFY(!channelTable(dialog)->item(5, 2)->font().italic());

    button(dialog, QDialogButtonBox::StandardButton(ending))->click();
    QCOMPARE(stored().channel(OutputSignal::CurrentA), kept ? QByteArray("IA ") : QByteArray());
    QCOMPARE(stored().channel(OutputSignal::VoltageB), QByteArray());
    // True after Cancel as well: clearing row 5 was the user's own change, whichever button ends
    // the dialog.
    QVERIFY(dialog.isModified());
}

void TestComtradeSetup::suggestsNothingOnceAChannelIsChosen()
{
    // The test holds "Ub" on Ut: the user has chosen, and an output left empty stays so.
    ComtradeSetup dialog(&mProject);
    dialog.show();
    QCOMPARE(cell(dialog, 9), QStringLiteral("Ub"));
    // Rows 0 and 5 are the telling ones, as they would hold "IA " and "Ub" if suggestions were
    // still made.
    for (int row = 0; row < 9; ++row)
        QCOMPARE(cell(dialog, row), QString());
    button(dialog, QDialogButtonBox::Ok)->click();
    QVERIFY(!dialog.isModified());
    QCOMPARE(stored().channel(OutputSignal::CurrentA), QByteArray());
}

void TestComtradeSetup::showsTheRecordingsRatesAndDuration_data()
{
    QTest::addColumn<QByteArray>("rates"); // replaces "1\n1000,10\n"; "FIFO": the file is one
    QTest::addColumn<QString>("text");

    // The last sample number divided by the rate gives the duration: 10 / 1000 = 0.010 s.
    QTest::newRow("one rate") << QByteArray("1\n1000,10\n")
                              << "Частота дискретизации: 1000 Гц, длительность: 0.010 с";
    // Sample numbers are running ends: 400 / 4000 = 0.1 s, then (480 - 400) / 200 = 0.4 s, 0.5 s
    // together. The third line ends at 480 again and so holds no samples, which is why two
    // sections are counted.
    QTest::newRow("several rates") << QByteArray("3\n4000,400\n200,480\n2401.5,480\n")
                                   << "Частоты дискретизации: 200–4000 Гц (участков: 2), длительность: 0.500 с";
    QTest::newRow("time stamps") << QByteArray("0\n0,10\n")
                                 << "Частота дискретизации не задана: отсчёты идут по меткам времени";
    QTest::newRow("unreadable") << QByteArray("1\n1000\n")
                                << "Конфигурация COMTRADE не прочитана (line 8: Invalid rate line: 1000)";
#ifdef Q_OS_UNIX
    QTest::newRow("FIFO") << QByteArray("FIFO") << "Файл конфигурации COMTRADE не является обычным файлом";
#endif
}

void TestComtradeSetup::showsTheRecordingsRatesAndDuration()
{
    QFETCH(QByteArray, rates);
    QFETCH(QString, text);
    QString path;
    if (rates == "FIFO") {
#ifdef Q_OS_UNIX
        path = mDir.filePath(QStringLiteral("fifo.cfg"));
        // Opening a pipe for reading waits for a writer, so the dialog has to notice the kind of
        // file or this row would hang.
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
#endif
    } else {
        path = writeConfiguration(QStringLiteral("rates.cfg"), QByteArray(kConfiguration).replace("1\n1000,10\n", rates));
    }
    stored().fileName = path.toUtf8();
    ComtradeSetup dialog(&mProject);
    // Set up before show(), where the configuration is read, so that its warning is caught.
    WarningCapture capture;
    dialog.show();
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("labelRecording"))->text(), text);
    // "Частот" begins the texts of the readable recordings, with or without a rate; the other
    // texts go with an empty list of names.
    const QStringList names = text.startsWith(QStringLiteral("Частот")) ? QStringList{"IA ", "Ub"} : QStringList();
    QCOMPARE(offered(dialog), names);
    // Exactly one warning is expected for the bad line, so showing the dialog must not report the
    // same failure twice.
    QCOMPARE(capture.warnings().filter(QStringLiteral("Invalid rate line")).size(), rates == "1\n1000\n" ? 1 : 0);
}

void TestComtradeSetup::missingFileOffersNothing()
{
    stored().fileName = mDir.filePath(QStringLiteral("none.cfg")).toUtf8();
    QVERIFY(ComtradeSetup::readChannelNames(QString::fromUtf8(stored().fileName)).isEmpty());
    ComtradeSetup dialog(&mProject);
    dialog.show();
    QVERIFY(offered(dialog).isEmpty());
    QCOMPARE(entries(dialog), QStringList{"(нет)"});
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("labelRecording"))->text(),
             QStringLiteral("Не найден файл конфигурации COMTRADE"));
    // The stored choice shows, struck out: the recording does not have it.
    QCOMPARE(cell(dialog, 9), QStringLiteral("Ub"));
    QVERIFY(channelTable(dialog)->item(9, 2)->font().strikeOut());

    QFile broken(mDir.filePath(QStringLiteral("broken.cfg")));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("station\n3,2A\n");
    broken.close();
    // Has to be announced before the read; Qt Test also fails the function if the warning does not
    // come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Invalid config line")));
    QVERIFY(ComtradeSetup::readChannelNames(broken.fileName()).isEmpty());
}

void TestComtradeSetup::cellsShowTheActiveTestOnly()
{
    stored().channel(OutputSignal::CurrentA) = "IA ";
    Test other(QByteArray("other"));
    ComtradeSignal otherSignal;
    otherSignal.fileName = mConfiguration.toUtf8();
    otherSignal.channel(OutputSignal::CurrentB) = "Ub";
    other.setComtrade(otherSignal);
    mProject.tests.push_back(other);

    ComtradeSetup dialog(&mProject);
    dialog.show();
    QCOMPARE(cell(dialog, 0), QStringLiteral("IA "));
    dialog.hide();
    // Switched while the dialog is hidden; the next show() must fill the cells from the second
    // test, whose choice sits on row 1 instead of row 0.
    mProject.activeTestIndex = 1;
    dialog.show();
    // No cell keeps what the other test chose.
    QCOMPARE(cell(dialog, 0), QString());
    QCOMPARE(cell(dialog, 1), QStringLiteral("Ub"));
    QCOMPARE(mProject.tests[0].comtrade()->channel(OutputSignal::CurrentA), QByteArray("IA "));
    QVERIFY(!dialog.isModified());
}

void TestComtradeSetup::ignoredUnlessTheActiveTestIsComtrade()
{
    ComtradeSetup dialog(&mProject);
    dialog.show();
    mProject.tests[0].clearComtrade();
    // Changes the item directly, as a finished edit would, at a moment when the active test has no
    // signal to write to.
    channelTable(dialog)->item(0, 2)->setText(QStringLiteral("IA "));
    QVERIFY(!dialog.isModified());
    // Gives the test a signal again so that it can be looked into; the name typed meanwhile must
    // not turn up there.
    QVERIFY(mProject.tests[0].makeComtrade());
    QCOMPARE(mProject.tests[0].comtrade()->channel(OutputSignal::CurrentA), QByteArray());
}

void TestComtradeSetup::constructionLeavesTheStoredChannels()
{
    // A full copy, compared before show(), so it is the constructor alone that is held to leaving
    // the project untouched.
    const Project before = mProject;
    ComtradeSetup dialog(&mProject);
    QCOMPARE(mProject, before);
    QVERIFY(!dialog.isModified());
}

// Supplies main() with the application object that widgets need. The .moc include after it is
// required because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestComtradeSetup)
#include "tst_comtradesetup.moc"
