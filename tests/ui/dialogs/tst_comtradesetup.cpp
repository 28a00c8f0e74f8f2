/*
 * Checks the COMTRADE channel dialog by driving its widgets and comparing what the cells and
 * labels show with what lands in the project. A fresh one-test project and a small configuration
 * file are set up ahead of every test; the dialog gets a pointer to that project, so a test edits
 * the project first, shows the dialog, works it through ChannelDialogDriver and then reads the
 * stored signal back. Some tests hand the same signal to the preview pane and to the run's signal
 * source and expect matching findings. Recordings are read in the background, so pictures and
 * outcomes are compared after waitForDone().
 */
#include "tests/ui/channeldialogdriver.h"
#include "engine/comtradeconditioning.h"
#include "ui/dialogs/comtradesetup.h"
#include "ui/entry/customdoublespinbox.h"
#include "preview/waveformpreviewer.h"
#include "tests/comtrade/plainsettings.h"
#include "tests/comtrade/warningcapture.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QTextCodec>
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

// Ten samples of kConfiguration: IA raw 10·k (k volts), Ub raw 50 (0.5 kV).
QByteArray dataText()
{
    // Columns are the sample number, the time stamp in microseconds, IA, Ub and the digital
    // channel. For k = 3 the row is "4,3000,30,50,0": stamps 1000 µs apart agree with the 1000 Hz
    // of the configuration, so rate and stamps tell the same time.
    QByteArray text;
    for (int k = 0; k < 10; ++k)
        text += QByteArray::number(k + 1) + ',' + QByteArray::number(1000 * k) + ',' + QByteArray::number(10 * k)
            + ",50,0\n";
    return text;
}

// The modules of a run without the slave.
ModuleLayout masterOnly()
{
    // The 48000 Hz output against recordings of 1000 Hz gives 48 output samples for one recorded
    // sample. The tests that expect 480 samples or index the volts at 48·k depend on this ratio,
    // so changing the rate here means changing them as well.
    return ModuleLayout{7, 8, 48000.0, 48000.0, false};
}

// The volts master DAC channel `channel` plays over the whole run; empty when prepare refused it.
std::vector<double> played(ComtradeSignalSource& source, int channel)
{
    // prepare() returns an error when it fails, hence true means refused. Exactly one entry is
    // required because the sample count below is taken from entry 0 alone. The empty result makes
    // the caller's size check fail instead of an index going out of range.
    if (source.prepare() || source.entries().size() != 1)
        return {};
    // What counts is the channel's position in this list, not its number: the rendered buffer has
    // one column for each listed channel, in list order. A channel that is not listed gives an
    // empty result.
    const std::vector<int>& channels = source.masterChannels();
    const auto at = std::find(channels.begin(), channels.end(), channel);
    if (at == channels.end())
        return {};
    const int count = int(source.entries()[0].samples);
    // render() takes a buffer for the master and one for the slave, so both are sized as channels
    // times samples, although just the master's is read afterwards.
    std::vector<double> master(channels.size() * std::size_t(count));
    std::vector<double> slave(source.slaveChannels().size() * std::size_t(count));
    source.render(0, 0, count, master.data(), slave.data());
    std::vector<double> volts;
    // The buffer is interleaved: the values of all channels for sample 0, then those for sample 1,
    // and so on. With three channels and the wanted one at position 1, its sample 4 is at 4·3 + 1
    // = 13.
    for (int i = 0; i < count; ++i)
        volts.push_back(master[std::size_t(i) * channels.size() + std::size_t(at - channels.begin())]);
    return volts;
}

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
    void aChoiceCanBeSetBackToNone();
    void cancelKeepsTheChoice();
    void acceptingWithoutChangeReportsNone();
    void suggestsByNameForTheUserToConfirm_data();
    void suggestsByNameForTheUserToConfirm();
    void suggestsNothingOnceAChannelIsChosen();
    void showsTheRecordingsRatesAndDuration_data();
    void showsTheRecordingsRatesAndDuration();
    void missingFileOffersNothing();
    void dialogPreviewAndRunFindTheSame_data();
    void dialogPreviewAndRunFindTheSame();
    void dialogPreviewAndRunShareTheChannels();
    void cellsShowTheActiveTestOnly();
    void ignoredUnlessTheActiveTestIsComtrade();
    void constructionLeavesTheStoredChannels();
    void choosesTheStretchThatPlays();
    void assessmentIsStoredOnChoosing();
    void refusedAssessmentKeepsTheDialogOpen();
    void longNamesAreNeverCut();
    void oneChannelForTwoOutputsIsPointedOut();
    void oddRecordingsAreWarnings();
    void namesReadInTheCodePageChosen_data();
    void namesReadInTheCodePageChosen();

private:
    QPushButton* button(ComtradeSetup& dialog, QDialogButtonBox::StandardButton which)
    {
        return dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(which);
    }
    // Rows are outputs: 0 to 3 are the currents A, B, C and null, 4 and 5 the voltages A and B, 9
    // is VoltageT. Column 2 holds the channel's name and column 3 its unit, which follows the
    // name.
    QString cell(ComtradeSetup& dialog, int row, int column = 2) { return channelTable(dialog)->item(row, column)->text(); }
    QString writeConfiguration(const QString& name, const QByteArray& text);
    // A reference into the project the dialog works on, so what the dialog writes is seen without
    // copying anything back. It means test 0 whichever test is active, and it needs that test to
    // hold a COMTRADE signal.
    ComtradeSignal& stored() { return *mProject.tests[0].comtrade(); }

    QTemporaryDir mDir;
    QString mConfiguration;
    Project mProject;
};

// Writes data files as well as configurations, replacing a file of the same name. The bytes go out
// untouched, without text mode, which the tests with other code pages rely on. A failure ends the
// whole run through qFatal, because QVERIFY would merely return from this helper, and its bare
// return does not fit a function with a result.
QString TestComtradeSetup::writeConfiguration(const QString& name, const QByteArray& text)
{
    QFile file(mDir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        qFatal("cannot write %s", qPrintable(file.fileName()));
    return file.fileName();
}

// Builds the project anew, so nothing a previous test or data row stored carries over. Tests that
// want a different recording change stored().fileName, or overwrite rec.cfg, before they show the
// dialog.
void TestComtradeSetup::init()
{
    mConfiguration = writeConfiguration(QStringLiteral("rec.cfg"), kConfiguration);
    ComtradeSignal signal;
    signal.fileName = mConfiguration.toUtf8();
    // A test with a choice made: the dialog then suggests nothing.
    signal.channel(OutputSignal::VoltageT) = "Ub";
    Test test(QByteArray("recording"));
    test.setComtrade(signal);
    mProject = Project(QByteArray("p"));
    mProject.tests = {test};
    mProject.activeTestIndex = 0;
}

// Pins the texts, object names and shape that the other tests use to find their way: ten outputs
// in rows, four columns, and the channel column at index 2.
void TestComtradeSetup::formIsAsTheUserSeesIt()
{
    ComtradeSetup dialog(&mProject);
    QCOMPARE(dialog.objectName(), QStringLiteral("ComtradeSetup"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Каналы COMTRADE"));
    QCOMPARE(button(dialog, QDialogButtonBox::Ok)->text(), QStringLiteral("Выбрать"));
    QCOMPARE(button(dialog, QDialogButtonBox::Cancel)->text(), QStringLiteral("Отмена"));
    QTableWidget* t = channelTable(dialog);
    QCOMPARE(t->columnCount(), 4);
    QCOMPARE(t->rowCount(), 10);
    QCOMPARE(t->horizontalHeaderItem(2)->text(), QStringLiteral("Канал COMTRADE"));
    QCOMPARE(t->horizontalHeaderItem(3)->text(), QStringLiteral("Ед. изм."));
    QCOMPARE(t->item(3, 1)->text(), QStringLiteral("I0"));
    // The first column counts outputs from 1, so row 9 shows "10".
    QCOMPARE(t->item(9, 0)->text(), QStringLiteral("10"));
    // Just the channel column may be edited. Number and output name are fixed, and the unit is
    // derived from the channel chosen.
    QVERIFY(!(t->item(0, 0)->flags() & Qt::ItemIsEditable));
    QVERIFY(!(t->item(0, 1)->flags() & Qt::ItemIsEditable));
    QVERIFY(t->item(0, 2)->flags() & Qt::ItemIsEditable);
    QVERIFY(!(t->item(0, 3)->flags() & Qt::ItemIsEditable));
    QVERIFY(t->verticalHeader()->isHidden());
    QVERIFY(dialog.findChild<QLabel*>(QStringLiteral("labelRecording")));
}

// The digital channel "Trip" must not turn up among the names, and "IA " must keep its trailing
// blank, since names are stored and looked up exactly as the file gives them.
void TestComtradeSetup::offersTheAnalogNamesInFileOrder()
{
    QCOMPARE(ComtradeSetup::readChannelNames(mConfiguration), (QStringList{"IA ", "Ub"}));
    ComtradeSetup dialog(&mProject);
    dialog.show();
    // The entry for no channel comes first, which shifts the channels by one: channel 0 is entry
    // 1. choose() adds this one and offered() drops the first entry, so both depend on the order
    // checked here.
    QCOMPARE(entries(dialog), (QStringList{"(нет)", "IA ", "Ub"}));
    // Each entry tells its channel's unit.
    QTableWidget* table = channelTable(dialog);
    QStyleOptionViewItem option;
    // The editor is made by hand through the delegate, so the test owns it. Its parent is the
    // table's viewport; being declared after the dialog, the pointer deletes the editor first, and
    // the widget then leaves its parent's list, so it is not deleted twice.
    std::unique_ptr<QWidget> editor(table->itemDelegateForColumn(2)->createEditor(table->viewport(), option,
                                                                                  table->model()->index(0, 2)));
    auto* combo = qobject_cast<QComboBox*>(editor.get());
    QCOMPARE(combo->itemData(1, Qt::ToolTipRole).toString(), QStringLiteral("Единицы: A"));
    QCOMPARE(combo->itemData(2, Qt::ToolTipRole).toString(), QStringLiteral("Единицы: kV"));
}

// Covers the lookup from a stored name to a channel: an exact match fills name and unit, while
// "ub" against the file's "Ub" counts as not found. Showing such a name must neither correct nor
// erase it in the project.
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
    // The tool tip gives the whole name first, however narrow the column.
    QCOMPARE(missing->toolTip(), QStringLiteral("«ub»\nТакого канала нет в записи: выход выдаёт 0 В"));
    QCOMPARE(cell(dialog, 1, 3), QString());
    QCOMPARE(stored().channel(OutputSignal::CurrentB), QByteArray("ub"));
    // Filling the cells from the project, the unmatched name included, does not count as a change
    // by the user.
    QVERIFY(!dialog.isModified());
}

// A choice goes into the project as soon as the editor hands it over, ahead of any button. The
// entry number counts channels from 0, so 1 picks "Ub".
void TestComtradeSetup::choosingWritesIntoTheTestAtOnce()
{
    ComtradeSetup dialog(&mProject);
    dialog.setTest(0);
    dialog.show();
    QVERIFY(choose(dialog, 3, 1));
    QCOMPARE(stored().channel(OutputSignal::CurrentNull), QByteArray("Ub"));
    QCOMPARE(cell(dialog, 3, 3), QStringLiteral("kV"));
    QVERIFY(dialog.isModified());
    // The same recorded channel may play on several outputs.
    QVERIFY(choose(dialog, 4, 1));
    QCOMPARE(stored().channel(OutputSignal::VoltageA), QByteArray("Ub"));
    button(dialog, QDialogButtonBox::Ok)->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // The flag outlives the closing of the dialog, so whoever opened it can still ask afterwards
    // whether the project was altered.
    QVERIFY(dialog.isModified());
}

void TestComtradeSetup::aChoiceCanBeSetBackToNone()
{
    stored().channel(OutputSignal::CurrentA) = "IA ";
    ComtradeSetup dialog(&mProject);
    dialog.show();
    QCOMPARE(cell(dialog, 0, 3), QStringLiteral("A"));
    // The -1 becomes list entry 0, the one for no channel. Name and unit cells both go empty, and
    // an empty name is how the project records an output without a channel.
    QVERIFY(choose(dialog, 0, -1));
    QCOMPARE(stored().channel(OutputSignal::CurrentA), QByteArray());
    QCOMPARE(cell(dialog, 0), QString());
    QCOMPARE(cell(dialog, 0, 3), QString());
    QVERIFY(dialog.isModified());
}

// Channel choices are not taken back by «Отмена», since they were stored when made. The stretch
// and the assessment fields work the other way: they wait for «Выбрать».
void TestComtradeSetup::cancelKeepsTheChoice()
{
    ComtradeSetup dialog(&mProject);
    dialog.show();
    QVERIFY(choose(dialog, 0, 0));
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
    // This change sets the flag, and the hiding and showing that follow clear it again. The flag
    // thus tells of one showing of the dialog, and has to be read before the next.
    QVERIFY(choose(dialog, 2, 1));
    QVERIFY(dialog.isModified());
    dialog.hide();
    dialog.show();
    QVERIFY(!dialog.isModified());
}

// Both endings run the same steps. They differ in what becomes of the suggestion the user has not
// touched: «Выбрать» stores it, «Отмена» drops it.
void TestComtradeSetup::suggestsByNameForTheUserToConfirm_data()
{
    QTest::addColumn<int>("ending");
    QTest::addColumn<bool>("kept");
    QTest::newRow("Выбрать") << int(QDialogButtonBox::Ok) << true;
    QTest::newRow("Отмена") << int(QDialogButtonBox::Cancel) << false;
}

void TestComtradeSetup::suggestsByNameForTheUserToConfirm()
{
    QFETCH(int, ending);
    QFETCH(bool, kept);
    // init() stored a channel, and one stored channel is enough to stop suggestions. The signal is
    // therefore replaced by an empty one that has nothing but the file name.
    stored() = ComtradeSignal();
    stored().fileName = mConfiguration.toUtf8();
    ComtradeSetup dialog(&mProject);
    dialog.show();
    // "IA " is plainly phase A's current, "Ub" (in kV) phase B's voltage.
    QTableWidgetItem* ia = channelTable(dialog)->item(0, 2);
    QCOMPARE(ia->text(), QStringLiteral("IA "));
    QVERIFY(ia->font().italic());
    QCOMPARE(ia->toolTip(), QStringLiteral("«IA »\nПредложено по имени канала: «Выбрать» подтверждает выбор"));
    QCOMPARE(cell(dialog, 5), QStringLiteral("Ub"));
    QCOMPARE(cell(dialog, 5, 3), QStringLiteral("kV"));
    // Two channels give two suggestions, in rows 0 and 5. The other eight outputs stay empty and
    // are not filled with a channel that is already suggested elsewhere.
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
    // True for «Отмена» too, where no name ends up stored: the change made to row 5 already
    // counted.
    QVERIFY(dialog.isModified());
}

void TestComtradeSetup::suggestsNothingOnceAChannelIsChosen()
{
    // The test holds "Ub" on Ut: the user has chosen, and an output left empty stays so.
    ComtradeSetup dialog(&mProject);
    dialog.show();
    QCOMPARE(cell(dialog, 9), QStringLiteral("Ub"));
    for (int row = 0; row < 9; ++row)
        QCOMPARE(cell(dialog, row), QString());
    // Accepting with one channel stored writes nothing further, so the empty outputs stay empty
    // and the dialog reports no change.
    button(dialog, QDialogButtonBox::Ok)->click();
    QVERIFY(!dialog.isModified());
    QCOMPARE(stored().channel(OutputSignal::CurrentA), QByteArray());
}

void TestComtradeSetup::showsTheRecordingsRatesAndDuration_data()
{
    QTest::addColumn<QByteArray>("rates"); // replaces "1\n1000,10\n"; "FIFO": the file is one
    QTest::addColumn<QString>("text");

    QTest::newRow("one rate") << QByteArray("1\n1000,10\n")
                              << "Частота дискретизации: 1000 Гц, длительность: 0.010 с";
    // The second number of a rate line is the last sample it covers. Samples 1 to 400 at 4000 Hz
    // take 0.1 s, samples 401 to 480 at 200 Hz take 0.4 s, together 0.5 s. The third line ends at
    // 480 as well and so covers no sample, which is why two stretches are counted and not three.
    QTest::newRow("several rates") << QByteArray("3\n4000,400\n200,480\n2401.5,480\n")
                                   << "Частоты дискретизации: 200–4000 Гц (участков: 2), длительность: 0.500 с";
    QTest::newRow("time stamps") << QByteArray("0\n0,10\n")
                                 << "Частота дискретизации не задана: отсчёты идут по меткам времени";
    QTest::newRow("unreadable") << QByteArray("1\n1000\n")
                                << "Конфигурация COMTRADE не прочитана (line 8: Invalid rate line: 1000)";
#ifdef Q_OS_UNIX
    // Opening a pipe for reading can block until something opens it for writing. The dialog has to
    // recognise that the path is no regular file and say so instead of waiting.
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
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
#endif
    } else {
        // No data file is written beside rates.cfg, so the line under test has to come from the
        // configuration alone.
        path = writeConfiguration(QStringLiteral("rates.cfg"), QByteArray(kConfiguration).replace("1\n1000,10\n", rates));
    }
    stored().fileName = path.toUtf8();
    ComtradeSetup dialog(&mProject);
    // Must exist before show(), because showing the dialog is what reads the configuration and
    // logs the warning.
    WarningCapture capture;
    dialog.show();
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("labelRecording"))->text(), text);
    // The texts that begin with "Частот" are those of a configuration that was read, the one
    // without a rate included. For the others the dialog has no channels to offer.
    const QStringList names = text.startsWith(QStringLiteral("Частот")) ? QStringList{"IA ", "Ub"} : QStringList();
    QCOMPARE(offered(dialog), names);
    // Exactly one warning for the unreadable row: opening the dialog once must not report the same
    // bad line twice. The other rows must not log it at all.
    QCOMPARE(capture.warnings().filter(QStringLiteral("Invalid rate line")).size(), rates == "1\n1000\n" ? 1 : 0);
}

// A missing configuration leaves just the entry for no channel, yet the stored name is still
// shown. An unreadable configuration likewise yields an empty list of names, not a partial one.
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
    // Has to be announced before the call that logs it. Qt Test also fails the test if the message
    // does not come, so this line checks that the warning is given.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Invalid config line")));
    QVERIFY(ComtradeSetup::readChannelNames(broken.fileName()).isEmpty());
}

// The rows fall into two groups. When the data file is at fault, the dialog's line still gives
// rate and duration, because the configuration was read, and the pictures carry the fault. When
// the configuration is at fault, line and pictures say the same, and the run leaves out the reason
// in brackets.
void TestComtradeSetup::dialogPreviewAndRunFindTheSame_data()
{
    QTest::addColumn<QByteArray>("cfg");    // "-": none
    QTest::addColumn<QByteArray>("dat");    // "-": none
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("detail");    // %1: the configuration's path, %2: the data file's
    QTest::addColumn<QString>("label");     // the dialog's line below the table
    QTest::addColumn<QString>("picture");   // the dialog's picture, once read
    QTest::addColumn<QString>("preview");   // the preview pane's picture
    QTest::addColumn<QString>("run");       // the run's error

    const QByteArray cfg(kConfiguration);
    const QString summary = QStringLiteral("Частота дискретизации: 1000 Гц, длительность: 0.010 с");
    const QString noData = QStringLiteral("Не найден файл данных COMTRADE");
    const QString damaged = QStringLiteral("Файл данных COMTRADE поврежден");
    // The run's message does not carry the parser's reason (its log line does).
    const QString notRead = QStringLiteral("Конфигурация COMTRADE не прочитана");

    QTest::newRow("missing .dat") << cfg << QByteArray("-") << int(ComtradeRecording::Status::DataNotFound)
                                  << "%2: No such file or directory" << summary << noData << noData << noData;
    // The third row ends after its first analog value.
    QTest::newRow("truncated ASCII .dat") << cfg << dataText().left(int(dataText().indexOf("3,2000,20") + 9))
                                          << int(ComtradeRecording::Status::DataDamaged)
                                          << "data line 3 has 3 fields; 2 analog channels need 4" << summary
                                          << damaged << damaged << damaged;
    // A BINARY record of two analog and one digital channel takes 8 + 2·2 + 2 = 14 bytes.
    QTest::newRow("truncated BINARY .dat") << QByteArray(kConfiguration).replace("ASCII\n", "BINARY\n")
                                           << QByteArray(13, '\0') << int(ComtradeRecording::Status::DataDamaged)
                                           << "the data file holds no complete sample" << summary << damaged
                                           << damaged << damaged;
    const QString badRate = QStringLiteral("Конфигурация COMTRADE не прочитана (line 8: Invalid rate line: 1000)");
    QTest::newRow("bad line in .cfg") << QByteArray(kConfiguration).replace("1\n1000,10\n", "1\n1000\n")
                                      << dataText() << int(ComtradeRecording::Status::ConfigInvalid)
                                      << "configuration line 8: Invalid rate line: 1000" << badRate << badRate
                                      << badRate << notRead;
    const QString badFormat = QStringLiteral("Конфигурация COMTRADE не прочитана (line 11: Unsupported file type: BINARY64)");
    QTest::newRow("unknown data format") << QByteArray(kConfiguration).replace("ASCII\n", "BINARY64\n") << dataText()
                                         << int(ComtradeRecording::Status::ConfigInvalid)
                                         << "configuration line 11: Unsupported file type: BINARY64" << badFormat
                                         << badFormat << badFormat << notRead;
    const QString noConfig = QStringLiteral("Не найден файл конфигурации COMTRADE");
    QTest::newRow("missing .cfg") << QByteArray("-") << dataText() << int(ComtradeRecording::Status::ConfigNotFound)
                                  << "%1: No such file or directory" << noConfig << noConfig << noConfig << noConfig;
}

// One reader behind the three: for the same broken recording the dialog (its line and its
// picture), the preview pane's picture and the run report the same status and detail, each in
// the words it has always used.
void TestComtradeSetup::dialogPreviewAndRunFindTheSame()
{
    QFETCH(QByteArray, cfg);
    QFETCH(QByteArray, dat);
    QFETCH(int, status);
    QFETCH(QString, detail);
    QFETCH(QString, label);
    QFETCH(QString, picture);
    QFETCH(QString, preview);
    QFETCH(QString, run);

    // Gives each row files of its own: "missing .dat" becomes "missing_dat". As the directory is
    // shared by all rows, a common name would let a file from an earlier row stand in for the one
    // that is meant to be missing.
    const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_').remove('.');
    const QString cfgPath = mDir.filePath(name + ".cfg");
    const QString datPath = mDir.filePath(name + ".dat");
    if (cfg != "-")
        writeConfiguration(name + ".cfg", cfg);
    if (dat != "-")
        writeConfiguration(name + ".dat", dat);
    stored().fileName = cfgPath.toUtf8();
    // A channel is chosen so that the run cannot refuse for want of one, which would hide the
    // recording's own fault.
    stored().channel(OutputSignal::CurrentA) = "IA ";
    // Both markers are filled by plain replacement. QString::arg() fills the lowest-numbered
    // marker present, so for a detail that holds just %2 it would insert the configuration's path
    // where the data file's belongs.
    const ComtradeRecording::Outcome expected{ComtradeRecording::Status(status),
                                              QString(detail).replace("%1", cfgPath).replace("%2", datPath)};

    WarningCapture capture;
    ComtradeSetup dialog(&mProject);
    dialog.show();
    // The data file is read in the background after show(). Without the wait the picture's message
    // and the outcome might not be there yet.
    dialog.recordingPreviewer().waitForDone();
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("labelRecording"))->text(), label);
    QCOMPARE(dialog.recordingPreviewer().plot().message(), picture);
    const std::optional<ComtradeRecording::Outcome> dialogFound = dialog.recordingOutcome();
    QVERIFY(dialogFound);
    QCOMPARE(int(dialogFound->status), status);
    QCOMPARE(dialogFound->detail, expected.detail);

    WaveformPreviewer pane;
    pane.showRecording(stored());
    pane.waitForDone();
    QCOMPARE(pane.plot().message(), preview);
    QVERIFY(pane.recordingOutcome());
    QCOMPARE(int(pane.recordingOutcome()->status), status);
    QCOMPARE(pane.recordingOutcome()->detail, expected.detail);

    // The run gets the same stored signal but reads the recording for itself. prepare() must fail
    // here, and recordingOutcome() then carries the status and detail that its shorter message
    // leaves out.
    ComtradeSignalSource source(stored(), plainSettings(), masterOnly());
    const RunResult error = source.prepare();
    QVERIFY(error);
    QCOMPARE(error->message, run);
    QCOMPARE(int(source.recordingOutcome().status), status);
    QCOMPARE(source.recordingOutcome().detail, expected.detail);
    // The run logs the detail beside its message.
    QVERIFY2(capture.criticals().contains("COMTRADE recording refused: " + expected.detail),
             qPrintable(capture.criticals().join('\n')));
}

// The channels the dialog offers are the preview's, in the same order and units, and each one
// chosen plays in the run what the preview draws of it.
void TestComtradeSetup::dialogPreviewAndRunShareTheChannels()
{
    // Replaces or creates the data file next to rec.cfg before the dialog opens; the two are
    // paired by their common base name.
    writeConfiguration(QStringLiteral("rec.dat"), dataText());
    ComtradeSetup dialog(&mProject);
    dialog.show();
    dialog.recordingPreviewer().waitForDone();
    QVERIFY(dialog.recordingOutcome());
    QVERIFY(dialog.recordingOutcome()->ok());
    const QStringList names = offered(dialog);
    QCOMPARE(names, (QStringList{"IA ", "Ub"}));

    WaveformPreviewer pane;
    pane.showRecording(stored());
    pane.waitForDone();
    QVERIFY(pane.recordingOutcome() && pane.recordingOutcome()->ok());
    const WaveformPlot& plot = pane.plot();
    QCOMPARE(int(plot.traces().size()), names.size());

    QTableWidget* table = channelTable(dialog);
    QStyleOptionViewItem option;
    std::unique_ptr<QWidget> editor(table->itemDelegateForColumn(2)->createEditor(table->viewport(), option,
                                                                                  table->model()->index(0, 2)));
    auto* combo = qobject_cast<QComboBox*>(editor.get());
    QVERIFY(combo);
    // Recorded values: IA 0.1 × 10·k = k A, Ub 0.01 × 50 = 0.5 kV; primary ratios 1.
    const std::vector<std::vector<double>> recorded{{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, std::vector<double>(10, 0.5)};
    const QStringList units{"A", "kV"};
    // Index i is the channel's place in the file and serves all views alike: trace i and lane i in
    // the preview, entry i + 1 in the editor, where entry 0 chooses none.
    for (int i = 0; i < names.size(); ++i) {
        QCOMPARE(combo->itemData(i + 1, Qt::ToolTipRole).toString(), QStringLiteral("Единицы: %1").arg(units[i]));
        QCOMPARE(plot.traces()[std::size_t(i)].label, names[i]);
        QCOMPARE(plot.lanes()[std::size_t(i)].unit, units[i]);
        const TracePoints& drawn = plot.traces()[std::size_t(i)].overview;
        QCOMPARE(int(drawn.size()), 10);
        // A new signal with this one channel on CurrentA, so that both channels are played in turn
        // through the same output and the VoltageT choice from init() has no part in it.
        ComtradeSignal signal;
        signal.fileName = stored().fileName;
        signal.channel(OutputSignal::CurrentA) = names[i].toUtf8();
        ComtradeSignalSource source(signal, plainSettings(), masterOnly());
        // IA plays on master DAC channel 2; at 48 output samples per recorded one, output 48·k
        // is recorded sample k.
        const std::vector<double> volts = played(source, 2);
        // Ten recorded samples times 48 output samples each.
        QCOMPARE(int(volts.size()), 480);
        // With the plain settings one recorded unit plays as 1 V, whether it is A or kV, so drawn
        // and played values are compared with the same table: IA at k = 7 is drawn as 7 and played
        // as 7 V at output sample 336. Tolerances are needed because 0.1 and 0.01 have no exact
        // double; the played value passes through more arithmetic and gets the wider one.
        for (int k = 0; k < 10; ++k) {
            QVERIFY2(std::fabs(drawn.values[std::size_t(k)] - recorded[std::size_t(i)][std::size_t(k)]) < 1e-12,
                     qPrintable(QString::number(drawn.values[std::size_t(k)])));
            QVERIFY2(std::fabs(volts[std::size_t(48 * k)] - recorded[std::size_t(i)][std::size_t(k)]) < 1e-9,
                     qPrintable(QString::number(volts[std::size_t(48 * k)])));
        }
    }
    // A name another letter case off is no channel, to any of them.
    ComtradeSignal other;
    // This signal has no other channel, so once "ia " is not matched there is nothing to play, and
    // the run refuses with the same message as if no channel had been chosen.
    other.fileName = stored().fileName;
    other.channel(OutputSignal::CurrentA) = "ia ";
    ComtradeSignalSource refused(other, plainSettings(), masterOnly());
    WarningCapture capture;
    const RunResult error = refused.prepare();
    QVERIFY(error);
    QCOMPARE(error->message, QStringLiteral("Не выбран ни один канал COMTRADE"));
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
    // The dialog looks up the active test when it is shown, so the switch is made while it is
    // hidden.
    mProject.activeTestIndex = 1;
    dialog.show();
    // No cell keeps what the other test chose.
    QCOMPARE(cell(dialog, 0), QString());
    QCOMPARE(cell(dialog, 1), QStringLiteral("Ub"));
    // Emptying row 0 for the second test must not be taken for the user's edit and written back
    // into the first.
    QCOMPARE(mProject.tests[0].comtrade()->channel(OutputSignal::CurrentA), QByteArray("IA "));
    QVERIFY(!dialog.isModified());
}

void TestComtradeSetup::ignoredUnlessTheActiveTestIsComtrade()
{
    ComtradeSetup dialog(&mProject);
    dialog.show();
    // Takes the signal away while the dialog is open, leaving the edit below with nowhere to go.
    mProject.tests[0].clearComtrade();
    // Setting the item's text makes the table emit its change signal just as an edit would, so the
    // dialog's handler runs and has to find out for itself that the active test is no longer a
    // COMTRADE one.
    channelTable(dialog)->item(0, 2)->setText(QStringLiteral("IA "));
    QVERIFY(!dialog.isModified());
    // Gives the test a new signal to look into: the text set above must not have been kept and
    // applied later.
    QVERIFY(mProject.tests[0].makeComtrade());
    QCOMPARE(mProject.tests[0].comtrade()->channel(OutputSignal::CurrentA), QByteArray());
}

void TestComtradeSetup::constructionLeavesTheStoredChannels()
{
    // A full copy, so the comparison covers the whole project and not just the channels. Setting
    // up the table in the constructor changes cells too, and none of that may reach the project.
    const Project before = mProject;
    ComtradeSetup dialog(&mProject);
    QCOMPARE(mProject, before);
    QVERIFY(!dialog.isModified());
}

// Ten samples at 1000 Hz: 0.01 s. The stretch is taken on «Выбрать» when both fields read, and
// shown again as stored; a stretch beyond the recording keeps the dialog open with the reason.
void TestComtradeSetup::choosesTheStretchThatPlays()
{
    ComtradeSetup dialog(&mProject);
    dialog.show();
    auto* from = dialog.findChild<QLineEdit*>(QStringLiteral("lineEditPlayFrom"));
    auto* to = dialog.findChild<QLineEdit*>(QStringLiteral("lineEditPlayTo"));
    auto* problem = dialog.findChild<QLabel*>(QStringLiteral("labelPlayWindow"));
    QVERIFY(from && to && problem);
    QCOMPARE(from->text(), QString());
    QCOMPARE(to->text(), QString());

    // A comma and a point are both taken as the decimal sign. 0.0055 s lies between two samples of
    // this recording, 5 ms and 6 ms, and is stored as typed, not moved to a sample.
    from->setText(QStringLiteral("0,002"));
    to->setText(QStringLiteral("0.0055"));
    button(dialog, QDialogButtonBox::Ok)->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(dialog.isModified());
    QCOMPARE(stored().playFrom, std::optional<double>(0.002));
    QCOMPARE(stored().playTo, std::optional<double>(0.0055));

    dialog.show();
    QCOMPARE(from->text(), QStringLiteral("0.002"));
    QCOMPARE(to->text(), QStringLiteral("0.0055"));
    to->setText(QStringLiteral("0.02"));
    // The result is still Accepted from the first closing. Resetting it makes sure that the check
    // below judges this click and not the earlier one.
    dialog.setResult(QDialog::Rejected);
    button(dialog, QDialogButtonBox::Ok)->click();
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // The ten samples last 0.01 s, so an end at 0.02 s lies beyond them. The refused value is
    // shown in the message but not stored: the project keeps 0.0055.
    QCOMPARE(problem->text(), QStringLiteral("Конец отрезка 0.02 с позже конца записи (0.01 с)"));
    QCOMPARE(stored().playTo, std::optional<double>(0.0055));

    // Both emptied: the whole recording again, as a test without them.
    from->clear();
    to->clear();
    button(dialog, QDialogButtonBox::Ok)->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // An empty field is stored as no value at all, which differs from a start or end of 0.
    QCOMPARE(stored().playFrom, std::nullopt);
    QCOMPARE(stored().playTo, std::nullopt);
}

namespace {

// Types as a user would, key by key, so that the field's own checks of the keys take part; setting
// the text directly would pass them by. The spin box is found by name and its line edit inside it.
// Selecting the text first makes the keys replace the old value instead of adding to it.
void typeInto(QDialog& dialog, const char* name, const QString& text)
{
    QLineEdit* line = dialog.findChild<CustomDoubleSpinBox*>(QLatin1String(name))->findChild<QLineEdit*>();
    line->selectAll();
    QTest::keyClicks(line, text);
}

} // namespace

// Goes through the same entries twice: cancelled, they must leave the project as it was, and
// accepted, they must all be stored. Decimal comma and point are mixed on purpose in what is
// typed.
void TestComtradeSetup::assessmentIsStoredOnChoosing()
{
    stored().expectedChange = ExpectedChange::NoChange;
    ComtradeSetup dialog(&mProject);
    dialog.show();
    auto* change = dialog.findChild<QComboBox*>(QStringLiteral("comboBoxExpectedChange"));
    QCOMPARE(change->currentText(), QStringLiteral("нет изменения"));
    auto* time = dialog.findChild<CustomDoubleSpinBox*>(QStringLiteral("doubleSpinBoxExpectedTime"));
    // Without an expected trip or reset there is no time to give.
    QVERIFY(!time->isEnabled());
    // Choosing a trip enables the time field at once. This must come before the typing, because a
    // disabled field takes no keys.
    change->setCurrentIndex(change->findText(QStringLiteral("Откл")));
    QVERIFY(time->isEnabled());
    typeInto(dialog, "doubleSpinBoxExpectedTime", QStringLiteral("0,6"));
    typeInto(dialog, "doubleSpinBoxToleranceMinus", QStringLiteral("0.01"));
    typeInto(dialog, "doubleSpinBoxTolerancePercent", QStringLiteral("2,5"));
    // «Отмена» stores nothing of it.
    button(dialog, QDialogButtonBox::Cancel)->click();
    QCOMPARE(stored().expectedChange, ExpectedChange::NoChange);

    dialog.show();
    // Showing the dialog again loads the project's values, so what was typed before «Отмена» is
    // gone and has to be typed anew.
    QCOMPARE(change->currentText(), QStringLiteral("нет изменения"));
    change->setCurrentIndex(change->findText(QStringLiteral("Откл")));
    typeInto(dialog, "doubleSpinBoxExpectedTime", QStringLiteral("0,6"));
    typeInto(dialog, "doubleSpinBoxToleranceMinus", QStringLiteral("0.01"));
    typeInto(dialog, "doubleSpinBoxTolerancePercent", QStringLiteral("2,5"));
    button(dialog, QDialogButtonBox::Ok)->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(dialog.isModified());
    QCOMPARE(stored().expectedChange, ExpectedChange::Trip);
    QCOMPARE(stored().expectedTime, 0.6);
    QCOMPARE(stored().toleranceMinus, 0.01);
    // Nothing was typed into this tolerance, so it keeps its zero. QCOMPARE allows doubles a
    // relative difference, which against 0.0 leaves no room: the value has to be exactly zero.
    QCOMPARE(stored().tolerancePlus, 0.0);
    QCOMPARE(stored().tolerancePercent, 2.5);
}

void TestComtradeSetup::refusedAssessmentKeepsTheDialogOpen()
{
    stored().expectedChange = ExpectedChange::Reset;
    stored().expectedTime = 1.0;
    ComtradeSetup dialog(&mProject);
    dialog.show();
    // Finer than a millisecond: refused whole, not rounded to 1.000.
    typeInto(dialog, "doubleSpinBoxExpectedTime", QStringLiteral("1,0004"));
    button(dialog, QDialogButtonBox::Ok)->click();
    QVERIFY(dialog.isVisible());
    QCOMPARE(stored().expectedTime, 1.0);
    // The reason for the refusal is kept as a property on the field itself. The test asks just
    // that it is not empty, so the wording may change freely.
    QVERIFY(!dialog.findChild<CustomDoubleSpinBox*>(QStringLiteral("doubleSpinBoxExpectedTime"))
                 ->property(TypedEntry::kRefusalProperty)
                 .toString()
                 .isEmpty());
    dialog.reject();
}

// A name longer than any column: the cell's tool tip and the editor's list give it whole, the
// column is as wide as the name and the user may drag it and the dialog wider.
void TestComtradeSetup::longNamesAreNeverCut()
{
    // Blanks, brackets, a slash and a semicolon are fine in a name, but a comma would end the
    // field and shift the rest of the channel line.
    const QByteArray name = "Ток фазы A ввода 110 кВ трансформатора Т-1 (ТТ 600/5; обмотка релейной защиты)";
    const QByteArray longer = QByteArray(kConfiguration).replace("1,IA ,A,", "1," + name + ",A,");
    // The file is written in Windows-1251 while the project stores the name in UTF-8, so the match
    // also depends on the dialog guessing the file's code page correctly.
    writeConfiguration(QStringLiteral("rec.cfg"), QTextCodec::codecForName("Windows-1251")->fromUnicode(QString::fromUtf8(longer)));
    stored().channel(OutputSignal::CurrentA) = name;
    ComtradeSetup dialog(&mProject);
    dialog.show();
    // Widths are measured below, so the window has to be on the screen and laid out first.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTableWidget* table = channelTable(dialog);
    QCOMPARE(cell(dialog, 0), QString::fromUtf8(name));
    QVERIFY(table->item(0, 2)->toolTip().startsWith("«" + QString::fromUtf8(name) + "»"));
    QVERIFY(table->columnWidth(2) >= table->fontMetrics().horizontalAdvance(QString::fromUtf8(name)));
    QCOMPARE(table->horizontalHeader()->sectionResizeMode(2), QHeaderView::Interactive);
    QVERIFY(dialog.minimumSize() != dialog.maximumSize());

    QStyleOptionViewItem option;
    std::unique_ptr<QWidget> editor(table->itemDelegateForColumn(2)->createEditor(table->viewport(), option,
                                                                                  table->model()->index(0, 2)));
    auto* combo = qobject_cast<QComboBox*>(editor.get());
    QVERIFY(combo);
    QCOMPARE(combo->itemText(1), QString::fromUtf8(name));
    // The drop-down list must not shorten entries with dots, and its view must be wide enough for
    // the whole name, however narrow the cell that opened it is.
    QCOMPARE(combo->view()->textElideMode(), Qt::ElideNone);
    QVERIFY(combo->view()->minimumWidth() >= combo->view()->fontMetrics().horizontalAdvance(QString::fromUtf8(name)));
}

// Both outputs play what is chosen; the dialog says so on both cells and below the table, and
// stops saying so once the choice differs again.
void TestComtradeSetup::oneChannelForTwoOutputsIsPointedOut()
{
    ComtradeSetup dialog(&mProject);
    dialog.show();
    auto* warnings = dialog.findChild<QLabel*>(QStringLiteral("labelWarnings"));
    QVERIFY(warnings);
    // isHidden() tells whether the label itself was hidden, independent of whether the window
    // around it is on the screen.
    QVERIFY(warnings->isHidden());
    QTableWidget* table = channelTable(dialog);
    QVERIFY(choose(dialog, 4, 1)); // Ub for Ua as well as Ut
    QCOMPARE(stored().channel(OutputSignal::VoltageA), QByteArray("Ub"));
    QVERIFY(table->item(4, 2)->font().bold() && table->item(9, 2)->font().bold());
    QVERIFY(!table->item(0, 2)->font().bold());
    // Each cell names the other output and not its own: Ua points to Ut and Ut to Ua. The label
    // below the table lists both, in row order.
    QCOMPARE(table->item(4, 2)->toolTip(), QStringLiteral("«Ub»\nЭтот же канал выбран для: Ut"));
    QCOMPARE(table->item(9, 2)->toolTip(), QStringLiteral("«Ub»\nЭтот же канал выбран для: Ua"));
    QVERIFY(!warnings->isHidden());
    QCOMPARE(warnings->text(), QStringLiteral("Канал «Ub» выбран для нескольких выходов: Ua, Ut"));

    // Moves Ua to "IA ". Only row 4 is edited, but row 9 has to lose its mark as well, so a change
    // in one cell means judging the others again.
    QVERIFY(choose(dialog, 4, 0));
    QVERIFY(!table->item(4, 2)->font().bold() && !table->item(9, 2)->font().bold());
    QVERIFY(warnings->isHidden());
}

// A negative rate (the stamps time the samples), a multiplier that is no number and a gap in
// the stamps are said below the table: the configuration's at once, the stamps' once read.
void TestComtradeSetup::oddRecordingsAreWarnings()
{
    writeConfiguration(QStringLiteral("rec.cfg"), QByteArray(kConfiguration)
                                                      .replace("1000,10", "-1000,10")
                                                      .replace("kV,0.01,", "kV,nan,"));
    // Stamps run from 0 to 4000 µs for the first five samples and from 10000 to 14000 µs for the
    // rest. The gap of 6 ms precedes sample 6 and starts at 0.004 s, the stamp of sample 5; those
    // are the numbers in the last warning.
    QByteArray data;
    // 1 ms apart, but 6 ms between the fifth and the sixth sample.
    for (int k = 0; k < 10; ++k)
        data += QByteArray::number(k + 1) + ',' + QByteArray::number(1000 * k + (k >= 5 ? 5000 : 0)) + ",10,50,0\n";
    writeConfiguration(QStringLiteral("rec.dat"), data);
    ComtradeSetup dialog(&mProject);
    dialog.show();
    auto* warnings = dialog.findChild<QLabel*>(QStringLiteral("labelWarnings"));
    const QString rate = QStringLiteral("Частота дискретизации -1000 (строка частот 1) непригодна: отсчёты идут по меткам времени");
    const QString scale = QStringLiteral("Канал 2 «Ub»: множитель или смещение не число, все значения отсутствуют, канал выдаёт 0");
    // Just the beginning is compared here, because the background reading may or may not have
    // added its warning about the stamps by now. After the wait the text is compared whole.
    QVERIFY(warnings->text().startsWith(rate + "\n" + scale));
    dialog.recordingPreviewer().waitForDone();
    QCOMPARE(warnings->text(), rate + "\n" + scale + "\n"
                                   + QStringLiteral("Пропуски в метках времени: 1, самый длинный 0.006 с перед отсчётом 6 (0.004 с от начала)"));
    QVERIFY(!warnings->isHidden());
}

// Three ways for the guess to go wrong, with the names given as raw bytes. The literals are split
// before "A" and "1" because both are hexadecimal digits and would otherwise be read as part of
// the escape in front of them.
void TestComtradeSetup::namesReadInTheCodePageChosen_data()
{
    QTest::addColumn<QByteArray>("station"); // as written
    QTest::addColumn<QByteArray>("written"); // the first channel's name, as written
    QTest::addColumn<QString>("guessed");    // read as the guess reads it
    QTest::addColumn<QString>("codePage");
    QTest::addColumn<QString>("chosen");     // read in the code page chosen

    // 电流 ("current") in GBK; the bytes are no UTF-8, so the guess reads them as Windows-1251.
    QTest::newRow("GBK") << QByteArray("station") << QByteArray("\xB5\xE7\xC1\xF7" "A") << QStringLiteral("µзБчA")
                         << "GBK" << QStringLiteral("电流A");
    // "Рђ" in Windows-1251 is the UTF-8 of "А".
    QTest::newRow("Windows-1251 that reads as UTF-8") << QByteArray("station") << QByteArray("\xD0\x90" "1")
                                                      << QStringLiteral("А1") << "Windows-1251" << QStringLiteral("Рђ1");
    // A station name in Windows-1251 ("Пс") makes the guess Windows-1251 for the UTF-8 "Б".
    QTest::newRow("UTF-8 beside Windows-1251") << QByteArray("\xCF\xF1") << QByteArray("\xD0\x91")
                                               << QStringLiteral("Р‘") << "UTF-8" << QStringLiteral("Б");
}

// The guess read the names wrong: the code page chosen reads them again, the choices follow
// their channels, the run plays them, and the next opening reads them as chosen.
void TestComtradeSetup::namesReadInTheCodePageChosen()
{
    QFETCH(QByteArray, station);
    QFETCH(QByteArray, written);
    QFETCH(QString, guessed);
    QFETCH(QString, codePage);
    QFETCH(QString, chosen);
    writeConfiguration(QStringLiteral("rec.cfg"),
                       QByteArray(kConfiguration).replace("station,", station + ",").replace("1,IA ,A,", "1," + written + ",A,"));
    writeConfiguration(QStringLiteral("rec.dat"), dataText());
    // Stores the name as the guess reads it, as if the channel had been chosen before anybody
    // noticed the wrong code page.
    stored().channel(OutputSignal::CurrentA) = guessed.toUtf8();
    {
        // The block ends the dialog's life before the run and the second opening, so they can know
        // the code page from the project alone.
        ComtradeSetup dialog(&mProject);
        dialog.show();
        QVERIFY(codePages(dialog));
        QCOMPARE(codePages(dialog)->currentText(), QStringLiteral("Автоматически"));
        QCOMPARE(offered(dialog), (QStringList{guessed, "Ub"}));
        QVERIFY(chooseCodePage(dialog, codePage));
        QCOMPARE(offered(dialog), (QStringList{chosen, "Ub"}));
        QCOMPARE(cell(dialog, 0), chosen);
        QCOMPARE(cell(dialog, 0, 3), QStringLiteral("A"));
        QVERIFY(!channelTable(dialog)->item(0, 2)->font().strikeOut());
        // The stored name is rewritten because names are matched exactly: the old reading would no
        // longer be found in the list and the output would fall to 0 V. "Ub" is plain ASCII and
        // reads the same in these code pages, so it stays.
        QCOMPARE(stored().channel(OutputSignal::CurrentA), chosen.toUtf8());
        QCOMPARE(stored().channel(OutputSignal::VoltageT), QByteArray("Ub"));
        QVERIFY(dialog.isModified());
        dialog.recordingPreviewer().waitForDone();
        QCOMPARE(dialog.recordingPreviewer().plot().lanes()[0].title, "IA: " + chosen);
        // Back to the guess and again: the choice goes along each time.
        QVERIFY(chooseCodePage(dialog, QStringLiteral("Автоматически")));
        QCOMPARE(cell(dialog, 0), guessed);
        QCOMPARE(stored().channel(OutputSignal::CurrentA), guessed.toUtf8());
        QVERIFY(chooseCodePage(dialog, codePage));
        QCOMPARE(stored().channel(OutputSignal::CurrentA), chosen.toUtf8());
        dialog.accept();
    }
    // The run finds the channel by the name chosen: IA plays on master DAC channel 2, sample k
    // of the recording (k A) at output sample 48·k.
    ComtradeSignalSource source(stored(), plainSettings(), masterOnly());
    const std::vector<double> volts = played(source, 2);
    QCOMPARE(int(volts.size()), 480);
    // Sample 7 of the recording is 7 A, at output sample 336. Getting it proves that the run read
    // the names in the stored code page, as the guess would not have found this channel.
    QVERIFY(std::fabs(volts[48 * 7] - 7.0) < 1e-9);
    // So do the preview pane and the next opening of the dialog.
    WaveformPreviewer pane;
    pane.showRecording(stored());
    pane.waitForDone();
    QCOMPARE(pane.plot().lanes()[0].title, "IA: " + chosen);
    ComtradeSetup again(&mProject);
    again.show();
    // The list shows the code page kept with the signal and not «Автоматически», so the names read
    // correctly without the user choosing again.
    QCOMPARE(codePages(again)->currentText(), codePage);
    QCOMPARE(cell(again, 0), chosen);
    QCOMPARE(offered(again), (QStringList{chosen, "Ub"}));
}

// Provides main() with the application object that widgets need. The .moc file is included below
// because the class with Q_OBJECT is declared in this source and not in a header.
QTEST_MAIN(TestComtradeSetup)
#include "tst_comtradesetup.moc"
