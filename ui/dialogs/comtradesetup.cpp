/*
 * Binds the output signals of the active COMTRADE test to channels of its recording and edits the
 * stretch to play and the assessment. showEvent() fills the dialog from the active test;
 * readConfiguration() supplies names and units, showChannels() the table and the picture. A
 * channel the user sets goes into the test's signal at once, while the stretch, the assessment and
 * suggested channels are written by accept(). `filling` keeps the code's own cell changes from
 * being taken for the user's, `suggested` marks guesses not yet stored, and `modified` records
 * that the test was changed.
 */
#include "ui/dialogs/comtradesetup.h"

#include "ui/dialogs/comtradechanneldelegate.h"
#include "ui/dialogs/playwindowentry.h"
#include "comtrade/comtradechannelmatch.h"
#include "comtrade/comtradeoddities.h"
#include "comtrade/comtraderecord.h"
#include "comtrade/comtraderecording.h"
#include "comtrade/comtradetimeaxis.h"
#include "preview/waveformpreviewer.h"
#include "ui/entry/customdoublespinbox.h"
#include "ui/preview/waveformview.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QOperatingSystemVersion>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <new>

namespace {

// Positions within headerLabels, where 0 is the row number and 1 the signal; a change in the order
// of the headers must be repeated here.
constexpr int kChannelColumn = 2;
constexpr int kUnitColumn = 3;
// The recording's picture: high enough for a few channels, the rest scroll. The dialog with the
// assessment's row below it fits a 1366 × 768 screen.
constexpr int kRecordingViewHeight = 230;

// The duration the configuration's rates and sample count give; none for a recording timed
// by its stamps.
std::optional<double> durationOf(const ComtradeRecord& record)
{
    if (!record.ratesTimeSamples() || record.statedSampleCount() < 0)
        return std::nullopt;
    double duration = 0.0;
    // A segment lasts its sample count divided by its rate: 4000 samples at 1000 Hz followed by
    // 500 at 250 Hz give 4 + 2 = 6 s.
    for (const ComtradeTimeAxis::Segment& s : ComtradeTimeAxis::segments(record, record.statedSampleCount()))
        duration += static_cast<double>(s.count) / s.rate;
    return duration;
}

// The recording's rates and duration as the configuration states them.
QString summary(const ComtradeRecord& record)
{
    if (!record.ratesTimeSamples())
        return QCoreApplication::translate("ComtradeSetup", "Частота дискретизации не задана: отсчёты идут по меткам времени");
    const std::vector<ComtradeTimeAxis::Segment> segments =
        ComtradeTimeAxis::segments(record, record.statedSampleCount());
    double lowest = 0.0;
    double highest = 0.0;
    double duration = 0.0;
    for (const ComtradeTimeAxis::Segment& s : segments) {
        // 0.0 means that no rate has been seen yet; without this case std::min would keep the
        // lowest rate at 0.
        lowest = lowest == 0.0 ? s.rate : std::min(lowest, s.rate);
        highest = std::max(highest, s.rate);
        duration += static_cast<double>(s.count) / s.rate;
    }
    const QString seconds = QString::number(duration, 'f', 3);
    // Several segments at the same rate also take this branch. Rates of 1000 and 250 Hz go to the
    // text below, which gives the range 250–1000 and the number of segments.
    if (lowest == highest) {
        return QCoreApplication::translate("ComtradeSetup", "Частота дискретизации: %1 Гц, длительность: %2 с")
            .arg(QString::number(highest, 'g', 10), seconds);
    }
    // The arg() with two strings fills %1 and %2 together; each later call fills the lowest number
    // left, so the segment count becomes %3 and the duration %4.
    return QCoreApplication::translate("ComtradeSetup", "Частоты дискретизации: %1–%2 Гц (участков: %3), длительность: %4 с")
        .arg(QString::number(lowest, 'g', 10), QString::number(highest, 'g', 10))
        .arg(segments.size())
        .arg(seconds);
}

} // namespace

ComtradeSetup::ComtradeSetup(Project* project, QWidget* parent)
    : QDialog(parent)
    , project(project)
    , headerLabels{tr("№"), tr("Сигнал"), tr("Канал COMTRADE"), tr("Ед. изм.")}
    , signalLabels{QStringLiteral("Ia"), QStringLiteral("Ib"), QStringLiteral("Ic"), QStringLiteral("I0"),
                   QStringLiteral("Ua"), QStringLiteral("Ub"), QStringLiteral("Uc"), QStringLiteral("Ur"),
                   QStringLiteral("Us"), QStringLiteral("Ut")}
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ComtradeSetup"));
    setWindowModality(Qt::WindowModal);

    verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    tableWidgetComtradeChannels = new QTableWidget(this);
    // This name is part of the wiring: connectSlotsByName() finds the table by it for
    // on_tableWidgetComtradeChannels_itemChanged(). Renaming only one of the two leaves edits of
    // the cells unstored, with no error from the compiler.
    tableWidgetComtradeChannels->setObjectName(QStringLiteral("tableWidgetComtradeChannels"));
    tableWidgetComtradeChannels->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A long channel name widens its column, which the user may also drag: it scrolls rather
    // than being cut.
    tableWidgetComtradeChannels->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tableWidgetComtradeChannels->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    verticalLayout->addWidget(tableWidgetComtradeChannels);
    auto* encodingRow = new QHBoxLayout();
    labelEncoding = new QLabel(tr("Кодировка имён каналов:"), this);
    labelEncoding->setObjectName(QStringLiteral("labelEncoding"));
    encodingRow->addWidget(labelEncoding);
    comboBoxEncoding = new QComboBox(this);
    comboBoxEncoding->setObjectName(QStringLiteral("comboBoxEncoding"));
    // -1 stands for the automatic choice, as the other entries hold the number of their encoding.
    // encodingChosen() turns a negative value into no encoding, and showChannels() looks for -1
    // when none is set.
    comboBoxEncoding->addItem(tr("Автоматически"), -1);
    for (ComtradeEncoding choosable : ComtradeText::kChoosable)
        comboBoxEncoding->addItem(QString::fromLatin1(ComtradeText::name(choosable)), int(choosable));
    comboBoxEncoding->setToolTip(tr("Если имена каналов прочитаны неверно, выберите кодировку, в которой их записал регистратор"));
    labelEncoding->setBuddy(comboBoxEncoding);
    encodingRow->addWidget(comboBoxEncoding);
    encodingRow->addStretch();
    verticalLayout->addLayout(encodingRow);
    labelRecording = new QLabel(this);
    labelRecording->setObjectName(QStringLiteral("labelRecording"));
    labelRecording->setWordWrap(true);
    verticalLayout->addWidget(labelRecording);
    labelWarnings = new QLabel(this);
    labelWarnings->setObjectName(QStringLiteral("labelWarnings"));
    labelWarnings->setWordWrap(true);
    // The warnings quote channel names from the recording; as plain text, characters that look
    // like markup are shown as they are.
    labelWarnings->setTextFormat(Qt::PlainText);
    labelWarnings->hide();
    verticalLayout->addWidget(labelWarnings);
    previewer = new WaveformPreviewer(this);
    waveformView = new WaveformView(previewer);
    waveformView->setObjectName(QStringLiteral("waveformViewRecording"));
    scrollAreaRecording = new QScrollArea(this);
    scrollAreaRecording->setObjectName(QStringLiteral("scrollAreaRecording"));
    scrollAreaRecording->setWidgetResizable(true);
    scrollAreaRecording->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollAreaRecording->setFixedHeight(kRecordingViewHeight);
    // setWidget() makes the view a child of the scroll area, which from then on deletes it.
    scrollAreaRecording->setWidget(waveformView);
    verticalLayout->addWidget(scrollAreaRecording);
    auto* playWindow = new QHBoxLayout();
    playWindow->addWidget(new QLabel(tr("Воспроизводить с"), this));
    lineEditPlayFrom = new QLineEdit(this);
    lineEditPlayFrom->setObjectName(QStringLiteral("lineEditPlayFrom"));
    lineEditPlayFrom->setPlaceholderText(tr("начала"));
    playWindow->addWidget(lineEditPlayFrom);
    playWindow->addWidget(new QLabel(tr("по"), this));
    lineEditPlayTo = new QLineEdit(this);
    lineEditPlayTo->setObjectName(QStringLiteral("lineEditPlayTo"));
    lineEditPlayTo->setPlaceholderText(tr("конец"));
    playWindow->addWidget(lineEditPlayTo);
    playWindow->addWidget(new QLabel(tr("с записи"), this));
    playWindow->addStretch();
    verticalLayout->addLayout(playWindow);
    labelPlayWindow = new QLabel(this);
    labelPlayWindow->setObjectName(QStringLiteral("labelPlayWindow"));
    labelPlayWindow->setWordWrap(true);
    verticalLayout->addWidget(labelPlayWindow);
    // Called at this point for its place in the layout: it appends its row below the play window
    // and above the buttons.
    buildAssessment();
    buttonBox = new QDialogButtonBox(Qt::Horizontal, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    verticalLayout->addWidget(buttonBox);

    setWindowTitle(tr("Каналы COMTRADE"));
    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    delegate = new ComtradeChannelDelegate(tableWidgetComtradeChannels);
    buttonBox->button(QDialogButtonBox::Ok)->setText(tr("Выбрать"));
    buttonBox->button(QDialogButtonBox::Cancel)->setText(tr("Отмена"));

    tableWidgetComtradeChannels->setColumnCount(headerLabels.size());
    tableWidgetComtradeChannels->setHorizontalHeaderLabels(headerLabels);
    tableWidgetComtradeChannels->setItemDelegateForColumn(kChannelColumn, delegate);
    // One row per label. Later loops run over kOutputSignalCount and use the row number as the
    // index into the signal's channels, so the labels must stand in the order of those channels
    // and be no fewer than them.
    for (int row = 0; row < signalLabels.size(); ++row) {
        tableWidgetComtradeChannels->insertRow(row);
        auto* number = new QTableWidgetItem(QString::number(row + 1));
        number->setFlags(number->flags() & ~Qt::ItemIsEditable);
        tableWidgetComtradeChannels->setItem(row, 0, number);
        auto* label = new QTableWidgetItem(signalLabels.at(row));
        label->setFlags(label->flags() & ~Qt::ItemIsEditable);
        tableWidgetComtradeChannels->setItem(row, 1, label);
        // The empty item is needed: later code calls item(row, kChannelColumn) and uses the result
        // without a null check. It keeps its editable flag, unlike the other cells of the row.
        tableWidgetComtradeChannels->setItem(row, kChannelColumn, new QTableWidgetItem());
        auto* unit = new QTableWidgetItem();
        unit->setFlags(unit->flags() & ~Qt::ItemIsEditable);
        tableWidgetComtradeChannels->setItem(row, kUnitColumn, unit);
    }
    tableWidgetComtradeChannels->resizeColumnsToContents();
    tableWidgetComtradeChannels->horizontalHeader()->setSectionResizeMode(kChannelColumn, QHeaderView::Interactive);
    // Windows 11 reports major version 10 as well, so the style sheet applies there too.
    if (QOperatingSystemVersion::current().type() == QOperatingSystemVersion::Windows
        && QOperatingSystemVersion::current().majorVersion() == 10) {
        tableWidgetComtradeChannels->horizontalHeader()->setStyleSheet(QStringLiteral(
            "QHeaderView::section{border-top: 0px solid #D8D8D8;border-left: 0px solid #D8D8D8;border-right: "
            "1px solid #D8D8D8;border-bottom: 1px solid #D8D8D8;background-color: white;padding: "
            "4px;}QTableCornerButton::section{border-top: 0px solid #D8D8D8;border-left: 0px solid "
            "#D8D8D8;border-right: 1px solid #D8D8D8;border-bottom: 1px solid #D8D8D8;background-color: white;}"));
    }
    tableWidgetComtradeChannels->verticalHeader()->hide();
    // Connected once the rows exist: the empty cells made above would otherwise reach the change
    // handler and erase the channels stored in the active test.
    QMetaObject::connectSlotsByName(this);
    // activated comes from the user's own choice, not from setCurrentIndex(), so filling the
    // dialog in showChannels() does not read the configuration a second time.
    connect(comboBoxEncoding, QOverload<int>::of(&QComboBox::activated), this, [this] { encodingChosen(); });
    // The samples' times are read with the picture: their warnings follow it.
    connect(previewer, &WaveformPreviewer::plotReplaced, this, [this] { showWarnings(); });
    // The picture marks the stretch as it is typed.
    for (QLineEdit* bound : {lineEditPlayFrom, lineEditPlayTo})
        connect(bound, &QLineEdit::textEdited, this, [this] { highlightShownChoice(); });
}

// The step table's ranges: seconds from 0 to 100 to the millisecond, the percentage to a tenth.
void ComtradeSetup::buildAssessment()
{
    // One row, so that the dialog stays within the screen's height.
    groupBoxAssessment = new QGroupBox(this);
    groupBoxAssessment->setObjectName(QStringLiteral("groupBoxAssessment"));
    groupBoxAssessment->setFlat(true);
    auto* row = new QHBoxLayout(groupBoxAssessment);
    row->setContentsMargins(0, 0, 0, 0);
    comboBoxExpectedChange = new QComboBox(groupBoxAssessment);
    comboBoxExpectedChange->setObjectName(QStringLiteral("comboBoxExpectedChange"));
    // The entries carry their enum value as data, which showAssessment() searches and the reading
    // code casts back. This one must stay first, because showAssessment() falls back to index 0
    // for a value it does not find.
    comboBoxExpectedChange->addItem(tr("без оценки"), int(ExpectedChange::Unassessed));
    comboBoxExpectedChange->addItem(tr("Откл"), int(ExpectedChange::Trip));
    comboBoxExpectedChange->addItem(tr("Вкл"), int(ExpectedChange::Reset));
    comboBoxExpectedChange->addItem(tr("нет изменения"), int(ExpectedChange::NoChange));
    const auto box = [this](const char* name, const CellEntry& entry) {
        auto* spin = new CustomDoubleSpinBox(groupBoxAssessment);
        spin->setObjectName(QLatin1String(name));
        spin->setEntry(entry);
        return spin;
    };
    const CellEntry seconds(0.0, 100.0, 3, tr("с"));
    doubleSpinBoxExpectedTime = box("doubleSpinBoxExpectedTime", seconds);
    doubleSpinBoxToleranceMinus = box("doubleSpinBoxToleranceMinus", seconds);
    doubleSpinBoxTolerancePlus = box("doubleSpinBoxTolerancePlus", seconds);
    doubleSpinBoxTolerancePercent = box("doubleSpinBoxTolerancePercent", CellEntry(0.0, 100.0, 1, tr("%")));
    const auto label = [this](const QString& text) { return new QLabel(text, groupBoxAssessment); };
    row->addWidget(label(tr("Оценка: БК")));
    row->addWidget(comboBoxExpectedChange);
    row->addWidget(label(tr("в")));
    row->addWidget(doubleSpinBoxExpectedTime);
    row->addWidget(label(tr("с, допуск −")));
    row->addWidget(doubleSpinBoxToleranceMinus);
    row->addWidget(label(tr("+")));
    row->addWidget(doubleSpinBoxTolerancePlus);
    row->addWidget(label(tr("с или ±")));
    row->addWidget(doubleSpinBoxTolerancePercent);
    row->addWidget(label(tr("%")));
    row->addStretch(1);
    verticalLayout->addWidget(groupBoxAssessment);
    // Connected last: adding the first entry to an empty combo box already changes its current
    // index, and the slot would then reach spin boxes that do not exist yet.
    connect(comboBoxExpectedChange, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ComtradeSetup::applyExpectedChange);
}

// Gathers the number boxes so that enabling them and checking them in accept() cover the same set.
// accept() stops at the first refused one in this order.
std::array<CustomDoubleSpinBox*, 4> ComtradeSetup::assessmentBoxes() const
{
    return {doubleSpinBoxExpectedTime, doubleSpinBoxToleranceMinus, doubleSpinBoxTolerancePlus,
            doubleSpinBoxTolerancePercent};
}

// Shows the stored assessment. A null signal disables the whole group and shows the values of a
// default ComtradeSignal, so nothing from an earlier opening stays visible.
void ComtradeSetup::showAssessment(const ComtradeSignal* signal)
{
    groupBoxAssessment->setEnabled(signal != nullptr);
    const ComtradeSignal none;
    const ComtradeSignal& shown = signal ? *signal : none;
    // findData() gives -1 for a value without an entry; std::max turns that into the first entry,
    // the one without an assessment.
    comboBoxExpectedChange->setCurrentIndex(std::max(0, comboBoxExpectedChange->findData(int(shown.expectedChange))));
    doubleSpinBoxExpectedTime->typedEntry().showStored(shown.expectedTime);
    doubleSpinBoxToleranceMinus->typedEntry().showStored(shown.toleranceMinus);
    doubleSpinBoxTolerancePlus->typedEntry().showStored(shown.tolerancePlus);
    doubleSpinBoxTolerancePercent->typedEntry().showStored(shown.tolerancePercent);
    // Called directly because setCurrentIndex() emits nothing when the index stays the same, and
    // the boxes might then not match the entry shown.
    applyExpectedChange();
}

// A time and a band only for an expected trip or reset.
void ComtradeSetup::applyExpectedChange()
{
    const auto change = ExpectedChange(comboBoxExpectedChange->currentData().toInt());
    const bool timed = change == ExpectedChange::Trip || change == ExpectedChange::Reset;
    for (CustomDoubleSpinBox* spin : assessmentBoxes())
        spin->setEnabled(timed);
}

// Writes the assessment into `signal` and returns whether that changed it. The time and tolerances
// are copied for an expected trip or reset only; for the other choices the stored numbers stay, so
// a later return to a trip finds them again.
bool ComtradeSetup::takeAssessment(ComtradeSignal& signal) const
{
    // The copy lets the whole signal be compared at the end, instead of tracking each field as it
    // is written.
    const ComtradeSignal before = signal;
    signal.expectedChange = ExpectedChange(comboBoxExpectedChange->currentData().toInt());
    if (signal.expectedChange == ExpectedChange::Trip || signal.expectedChange == ExpectedChange::Reset) {
        signal.expectedTime = doubleSpinBoxExpectedTime->value();
        signal.toleranceMinus = doubleSpinBoxToleranceMinus->value();
        signal.tolerancePlus = doubleSpinBoxTolerancePlus->value();
        signal.tolerancePercent = doubleSpinBoxTolerancePercent->value();
    }
    return signal != before;
}

ComtradeSetup::~ComtradeSetup()
{
    // Qt's views do not own their delegates; this one is a child of the table. Deleting it here
    // also takes it off the table's list of children, so it is not deleted again when the table
    // goes.
    delete delegate;
}

void ComtradeSetup::setTest(int)
{
}

// Reads the configuration alone, without the samples, and needs no dialog contents. An exception
// gives an empty list, the same answer as for a recording without analog channels, so a caller
// cannot tell the two apart.
QStringList ComtradeSetup::readChannelNames(const QString& fileName)
{
    ComtradeRecording recording;
    try {
        recording.openConfiguration(fileName);
    } catch (const std::exception&) {
        return QStringList();
    }
    QStringList names;
    for (const ComtradeRecording::Channel& channel : recording.analogChannels())
        names.append(channel.name);
    return names;
}

// A missing or failed configuration outcome is the answer as it stands. The previewer, which reads
// the recording itself, is asked only once the configuration is known to be good.
std::optional<ComtradeRecording::Outcome> ComtradeSetup::recordingOutcome() const
{
    if (!configurationOutcome || !configurationOutcome->ok())
        return configurationOutcome;
    return previewer->recordingOutcome();
}

// Reads the configuration and fills the channel lists, the configuration's warnings and outcome,
// the encoding and the stated duration. With `chosen` empty the recording picks the encoding
// itself, and `findStored` lets the channel names stored in the signal correct that pick.
// showChannels() asks for this on opening; encodingChosen() does not, so a user's return to the
// automatic entry is not overruled by stored names.
void ComtradeSetup::readConfiguration(const ComtradeSignal& signal, std::optional<ComtradeEncoding> chosen,
                                      bool findStored)
{
    channelNames.clear();
    channelUnits.clear();
    recordingWarnings.clear();
    const QString path = QString::fromUtf8(signal.fileName);
    ComtradeRecording recording;
    QString problem;
    // The configuration is read on the window's thread: whatever it throws is a message here.
    try {
        recording.setEncoding(chosen);
        recording.openConfiguration(path);
        if (!chosen && findStored && recording.record()) {
            // Choices made in another code page than the guess are read in that one again.
            QStringList stored;
            for (const QByteArray& channel : signal.channels)
                stored << QString::fromUtf8(channel);
            const ComtradeEncoding finding = recording.encodingFinding(stored);
            if (finding != recording.record()->encoding()) {
                // Set in `chosen` too, so that it ends up in `encoding`: the combo box then shows
                // this code page and the previewer reads the recording in it. Opening the
                // configuration again is what yields the names in the new encoding.
                chosen = finding;
                recording.setEncoding(chosen);
                recording.openConfiguration(path);
            }
        }
        configurationOutcome = recording.outcome();
        problem = recording.message(false);
    } catch (const std::bad_alloc&) {
        // std::bad_alloc derives from std::exception, so this handler has to come first or its
        // message would never be shown.
        problem = tr("Недостаточно памяти, чтобы прочитать конфигурацию COMTRADE");
    } catch (const std::exception& e) {
        problem = tr("Конфигурация COMTRADE не прочитана (%1)").arg(QString::fromLocal8Bit(e.what()));
    }
    // Stays empty when the automatic pick stands, which the combo box shows as its automatic
    // entry.
    encoding = chosen;
    const ComtradeRecord* record = recording.record();
    if (!record) {
        // An exception skips the assignment above, so the outcome may be missing or still be the
        // success of an earlier reading. Either is replaced by a failure that carries this
        // problem's text; a failure reported by the recording itself is kept.
        if (!configurationOutcome || configurationOutcome->ok())
            configurationOutcome = ComtradeRecording::Outcome{ComtradeRecording::Status::ConfigInvalid, problem};
        labelRecording->setText(problem);
        return;
    }
    for (const ComtradeRecording::Channel& channel : recording.analogChannels()) {
        // Names and units grow together: the same index means the same channel in both lists, on
        // which showUnit() and the delegate rely.
        channelNames.append(channel.name);
        channelUnits.append(channel.unit);
    }
    labelRecording->setText(summary(*record));
    // Kept for PlayWindowEntry::read(), which takes it together with the typed bounds; empty for a
    // recording timed by its stamps.
    statedDuration = durationOf(*record);
    // Findings from the configuration only. Those from the samples come later from the previewer,
    // and showWarnings() joins the two.
    for (const ComtradeOddity& oddity : ComtradeOddities::ofConfiguration(*record))
        recordingWarnings << ComtradeOddities::message(oddity);
}

// Rebuilds everything except the assessment from `signal`; null leaves the fields empty and
// disabled. The order matters: the configuration gives the names that the delegate, the
// suggestions and the marks need, and the picture comes after the cells because shownChoice()
// reads the choice from them.
void ComtradeSetup::showChannels(const ComtradeSignal* signal)
{
    // Reset here as well as in readConfiguration(), which is not called for a null signal and does
    // not clear the outcome or the duration itself.
    configurationOutcome.reset();
    channelNames.clear();
    channelUnits.clear();
    recordingWarnings.clear();
    encoding.reset();
    statedDuration.reset();
    lineEditPlayFrom->setText(signal ? PlayWindowEntry::text(signal->playFrom) : QString());
    lineEditPlayTo->setText(signal ? PlayWindowEntry::text(signal->playTo) : QString());
    lineEditPlayFrom->setEnabled(signal != nullptr);
    lineEditPlayTo->setEnabled(signal != nullptr);
    labelPlayWindow->clear();
    // No COMTRADE test active: nothing to read, nothing to complain about.
    labelRecording->clear();
    if (signal)
        readConfiguration(*signal, std::nullopt, true);
    comboBoxEncoding->setCurrentIndex(std::max(0, comboBoxEncoding->findData(encoding ? int(*encoding) : -1)));
    // Without any names read there is nothing that another code page could correct.
    comboBoxEncoding->setEnabled(signal && !channelNames.isEmpty());
    delegate->setChannels(channelNames, channelUnits);

    // Every cell shows what its output holds now, not what an earlier opening left there.
    filling = true;
    // Suggestions are made only when every output is empty. A single stored channel keeps them
    // away, so an output left empty beside it stays empty.
    bool nothingChosen = true;
    for (int k = 0; k < kOutputSignalCount; ++k) {
        const QString stored = signal ? QString::fromUtf8(signal->channels[k]) : QString();
        nothingChosen = nothingChosen && stored.isEmpty();
        // The stored name is shown even if the recording has no such channel; markCells() then
        // strikes it out instead of the choice vanishing unnoticed.
        tableWidgetComtradeChannels->item(k, kChannelColumn)->setText(stored);
        suggested[static_cast<size_t>(k)] = false;
    }
    if (signal && nothingChosen) {
        const std::array<int, kOutputSignalCount> suggestion = ComtradeChannelMatch::suggest(channelNames, channelUnits);
        for (int k = 0; k < kOutputSignalCount; ++k) {
            // An index into channelNames, negative when nothing fits. A 2 for k = 0, for example,
            // puts the third channel into the row of Ia.
            const int position = suggestion[static_cast<size_t>(k)];
            if (position < 0)
                continue;
            tableWidgetComtradeChannels->item(k, kChannelColumn)->setText(channelNames[position]);
            // The name is in the cell but not in the signal: it is stored when accept() confirms
            // it or when the user sets the cell.
            suggested[static_cast<size_t>(k)] = true;
        }
    }
    for (int k = 0; k < kOutputSignalCount; ++k)
        showUnit(k);
    // Changing an item's font or tooltip emits itemChanged as well, so the marks are set before
    // `filling` is cleared.
    markCells();
    filling = false;
    tableWidgetComtradeChannels->resizeColumnsToContents();
    if (signal && configurationOutcome && configurationOutcome->ok()) {
        previewer->showMessage(tr("Запись читается…"));
        // The choice is taken from the cells rather than from the signal, so suggested channels
        // are shown in the picture too.
        previewer->showRecording(shownChoice(*signal), encoding);
    } else {
        // The label holds the reason why the configuration could not be read, or is empty when no
        // COMTRADE test is active.
        previewer->showMessage(labelRecording->text());
    }
    showWarnings();
}

// Reads the configuration again in the code page the user picked and renames the cells to match.
// Names are carried over by position, as the file and the order of its channels are the same: a
// cell whose name stood at index 3 of the old list gets the name at index 3 of the new one.
void ComtradeSetup::encodingChosen()
{
    Test* test = project->activeTest();
    ComtradeSignal* signal = test ? test->comtrade() : nullptr;
    if (!signal)
        return;
    const int data = comboBoxEncoding->currentData().toInt();
    const std::optional<ComtradeEncoding> chosen =
        data < 0 ? std::nullopt : std::optional<ComtradeEncoding>(ComtradeEncoding(data));
    // Copied first, because readConfiguration() clears channelNames.
    const QStringList before = channelNames;
    readConfiguration(*signal, chosen, false);
    delegate->setChannels(channelNames, channelUnits);
    // Each cell keeps its channel, now named as the other code page reads it.
    filling = true;
    for (int k = 0; k < kOutputSignalCount; ++k) {
        QTableWidgetItem* item = tableWidgetComtradeChannels->item(k, kChannelColumn);
        const int position = before.indexOf(item->text());
        // Skips a cell whose text was not in the old list, such as an empty one, one whose
        // position the new list lacks, as after a failed reading, and one whose name reads the
        // same in both encodings.
        if (position < 0 || position >= channelNames.size() || channelNames[position] == item->text())
            continue;
        item->setText(channelNames[position]);
        // A suggestion is renamed on the screen only. A stored choice has to be rewritten in the
        // signal as well, or its old spelling would no longer match a channel of the recording.
        if (!suggested[static_cast<size_t>(k)]) {
            signal->channels[k] = channelNames[position].toUtf8();
            modified = true;
        }
    }
    for (int k = 0; k < kOutputSignalCount; ++k)
        showUnit(k);
    markCells();
    filling = false;
    tableWidgetComtradeChannels->resizeColumnsToContents();
    previewer->showMessage(tr("Запись читается…"));
    previewer->showRecording(shownChoice(*signal), encoding);
    showWarnings();
}

// Lists the other outputs whose cells hold the same channel as `row`. An empty cell or a name
// absent from the recording shares nothing. With Ia, Ib and Ua on one channel, the row of Ia gives
// Ib and Ua.
QStringList ComtradeSetup::sharingOutputs(int row) const
{
    QStringList outputs;
    const QString name = tableWidgetComtradeChannels->item(row, kChannelColumn)->text();
    if (name.isEmpty() || !channelNames.contains(name))
        return outputs;
    for (int k = 0; k < kOutputSignalCount; ++k) {
        if (k != row && tableWidgetComtradeChannels->item(k, kChannelColumn)->text() == name)
            outputs << signalLabels.at(k);
    }
    return outputs;
}

// Builds the warning text anew from three sources: the configuration, the samples as the previewer
// read them, and channels chosen for several outputs. It is therefore called after a cell changes
// as well as when the picture is replaced.
void ComtradeSetup::showWarnings()
{
    QStringList warnings = recordingWarnings;
    for (const ComtradeOddity& oddity : previewer->recordingOddities())
        warnings << ComtradeOddities::message(oddity);
    QStringList pointed;
    for (int k = 0; k < kOutputSignalCount; ++k) {
        const QStringList others = sharingOutputs(k);
        const QString name = tableWidgetComtradeChannels->item(k, kChannelColumn)->text();
        // `pointed` holds the channels already reported, so each gives one warning however many
        // outputs use it. With Ia and Ib on the same channel, k = 0 writes "Ia, Ib" and k = 1 is
        // skipped.
        if (others.isEmpty() || pointed.contains(name))
            continue;
        pointed << name;
        warnings << tr("Канал «%1» выбран для нескольких выходов: %2")
                        .arg(name, (QStringList{signalLabels.at(k)} + others).join(QStringLiteral(", ")));
    }
    labelWarnings->setText(warnings.join(QLatin1Char('\n')));
    labelWarnings->setVisible(!warnings.isEmpty());
}

// Gives a copy of `stored` with the cells and the typed stretch laid over it, for the picture. The
// test is not changed, and fields that are not overlaid, such as the file name and the assessment,
// keep their stored values.
ComtradeSignal ComtradeSetup::shownChoice(const ComtradeSignal& stored) const
{
    ComtradeSignal shown = stored;
    for (int k = 0; k < kOutputSignalCount; ++k)
        shown.channels[k] = tableWidgetComtradeChannels->item(k, kChannelColumn)->text().toUtf8();
    // The stretch as typed, once it reads whole; the one stored while it does not.
    const PlayWindowEntry::Result window =
        PlayWindowEntry::read(lineEditPlayFrom->text(), lineEditPlayTo->text(), statedDuration);
    if (window.ok()) {
        shown.playFrom = window.from;
        shown.playTo = window.to;
    }
    return shown;
}

// Passes the current cells and stretch to the previewer through updateChosen(), without asking for
// the recording again as showRecording() does.
void ComtradeSetup::highlightShownChoice()
{
    const Test* test = project->activeTest();
    const ComtradeSignal* signal = test ? test->comtrade() : nullptr;
    if (signal)
        previewer->updateChosen(shownChoice(*signal));
}

// Sets font and tooltip of the channel cells: italic for a suggestion, struck out for a channel
// missing from the recording, bold for one shared between outputs. Every row is gone through,
// since a change in one can begin or end sharing in another. The caller must have `filling` set,
// because these changes emit itemChanged.
void ComtradeSetup::markCells()
{
    for (int row = 0; row < kOutputSignalCount; ++row) {
        QTableWidgetItem* item = tableWidgetComtradeChannels->item(row, kChannelColumn);
        const bool suggestion = suggested[static_cast<size_t>(row)];
        // An empty cell is not missing a channel; it simply has none chosen.
        const bool missing = !item->text().isEmpty() && !channelNames.contains(item->text());
        const QStringList sharing = sharingOutputs(row);
        QFont font = item->font();
        font.setItalic(suggestion);
        font.setStrikeOut(missing);
        font.setBold(!sharing.isEmpty());
        item->setFont(font);
        // The whole name, however narrow the column.
        QStringList tip;
        if (!item->text().isEmpty())
            tip << tr("«%1»").arg(item->text());
        if (suggestion)
            tip << tr("Предложено по имени канала: «Выбрать» подтверждает выбор");
        else if (missing)
            tip << tr("Такого канала нет в записи: выход выдаёт 0 В");
        if (!sharing.isEmpty())
            tip << tr("Этот же канал выбран для: %1").arg(sharing.join(QStringLiteral(", ")));
        item->setToolTip(tip.join(QLatin1Char('\n')));
    }
}

void ComtradeSetup::showUnit(int row)
{
    // indexOf() gives -1 for an empty or unknown name, and value(-1) gives an empty string, so the
    // unit cell is cleared without a case of its own.
    const int position = channelNames.indexOf(tableWidgetComtradeChannels->item(row, kChannelColumn)->text());
    tableWidgetComtradeChannels->item(row, kUnitColumn)->setText(channelUnits.value(position));
}

// Fills the dialog from the active test each time it is shown, so one dialog object can serve
// whichever test is active at that moment.
void ComtradeSetup::showEvent(QShowEvent* event)
{
    const Test* test = project->activeTest();
    showChannels(test ? test->comtrade() : nullptr);
    // For a test of another type, null is passed and the assessment row is shown disabled.
    showAssessment(test && test->type() == TestType::Comtrade ? test->comtrade() : nullptr);
    // Resizable, so that the channel column can be widened for long names.
    resize(sizeHint().expandedTo(size()));
    tableWidgetComtradeChannels->setFocus();
    // Cleared after the filling, so that it tells only of changes made from here on.
    modified = false;
    // Centred on the window each time it opens.
    QDialog::showEvent(event);
    event->accept();
}

// Makes its checks before it writes: a refused number or an unreadable stretch returns without
// calling QDialog::accept(), and nothing has been stored by then. After that the stretch, the
// assessment and the remaining suggestions go into the signal.
void ComtradeSetup::accept()
{
    // A number typed but refused keeps the dialog open with its reason.
    for (CustomDoubleSpinBox* spin : assessmentBoxes()) {
        // A disabled box cannot hold the dialog open; its value is not used, as takeAssessment()
        // reads the numbers only for a trip or reset.
        if (spin->isEnabled() && spin->typedEntry().holdsRefused()) {
            spin->setFocus();
            return;
        }
        // Commits text still being typed, so that value() in takeAssessment() gives the number on
        // the screen.
        if (spin->isEnabled())
            spin->interpretText();
    }
    Test* test = project->activeTest();
    ComtradeSignal* signal = test ? test->comtrade() : nullptr;
    if (signal) {
        // The stretch is taken whole or not at all: the dialog stays open with the reason.
        const PlayWindowEntry::Result window =
            PlayWindowEntry::read(lineEditPlayFrom->text(), lineEditPlayTo->text(), statedDuration);
        if (!window.ok()) {
            labelPlayWindow->setText(window.problem);
            return;
        }
        // Compared first, so that confirming an unchanged stretch does not mark the test as
        // modified.
        if (window.from != signal->playFrom || window.to != signal->playTo) {
            signal->playFrom = window.from;
            signal->playTo = window.to;
            modified = true;
        }
    }
    // takeAssessment() writes as well as compares, so it must be called even when `modified` is
    // already set; joining the flag in front of it with || would skip the writing.
    if (signal && takeAssessment(*signal))
        modified = true;
    // Confirming the dialog turns the suggestions still standing into stored channels. Cells the
    // user set have lost their flag and are already in the signal.
    for (int k = 0; k < kOutputSignalCount; ++k) {
        if (!signal || !suggested[static_cast<size_t>(k)])
            continue;
        signal->channels[k] = tableWidgetComtradeChannels->item(k, kChannelColumn)->text().toUtf8();
        suggested[static_cast<size_t>(k)] = false;
        modified = true;
    }
    QDialog::accept();
}

void ComtradeSetup::closeEvent(QCloseEvent* event)
{
    event->accept();
}

// Stores a channel the user set in the active test's signal as soon as the cell changes, then
// brings the marks, the unit, the picture and the warnings into line. Clearing the cell stores an
// empty name, which is no channel.
void ComtradeSetup::on_tableWidgetComtradeChannels_itemChanged(QTableWidgetItem* item)
{
    // Changes made by the code while it fills the table stop here, as do those outside the channel
    // column.
    if (filling || !item->tableWidget() || item->column() != kChannelColumn)
        return;
    Test* test = project->activeTest();
    ComtradeSignal* signal = test ? test->comtrade() : nullptr;
    if (!signal)
        return;
    const int row = item->row();
    if (row >= 0 && row < kOutputSignalCount) {
        signal->channels[row] = item->text().toUtf8();
        // A cell the user set is a choice, no longer a suggestion.
        suggested[static_cast<size_t>(row)] = false;
        // markCells() changes items of this same column and would call this slot again for each of
        // them without the flag.
        filling = true;
        markCells();
        showUnit(row);
        filling = false;
        highlightShownChoice();
        showWarnings();
    }
    modified = true;
}
