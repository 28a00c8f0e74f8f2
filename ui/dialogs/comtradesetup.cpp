#include "ui/dialogs/comtradesetup.h"

#include "ui/dialogs/comtradechanneldelegate.h"
#include "comtrade/comtradechannelmatch.h"
#include "comtrade/comtraderecord.h"
#include "comtrade/comtraderecording.h"
#include "comtrade/comtradetimeaxis.h"
#include "preview/waveformpreviewer.h"
#include "ui/preview/waveformview.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QOperatingSystemVersion>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kChannelColumn = 2;
constexpr int kUnitColumn = 3;
// The recording's picture: high enough for a few channels, the rest scroll.
constexpr int kRecordingViewHeight = 260;

// What the dialog says of a configuration it cannot offer channels from.
QString configurationProblem(const ComtradeRecording& recording)
{
    if (recording.status() == ComtradeRecording::Status::ConfigInvalid)
        return QCoreApplication::translate("ComtradeSetup", "Конфигурация COMTRADE не прочитана (%1)")
            .arg(recording.parseProblem());
    return ComtradeRecording::message(recording.status(), false);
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
        lowest = lowest == 0.0 ? s.rate : std::min(lowest, s.rate);
        highest = std::max(highest, s.rate);
        duration += static_cast<double>(s.count) / s.rate;
    }
    const QString seconds = QString::number(duration, 'f', 3);
    if (lowest == highest) {
        return QCoreApplication::translate("ComtradeSetup", "Частота дискретизации: %1 Гц, длительность: %2 с")
            .arg(QString::number(highest, 'g', 10), seconds);
    }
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
    tableWidgetComtradeChannels->setObjectName(QStringLiteral("tableWidgetComtradeChannels"));
    tableWidgetComtradeChannels->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tableWidgetComtradeChannels->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tableWidgetComtradeChannels->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    verticalLayout->addWidget(tableWidgetComtradeChannels);
    labelRecording = new QLabel(this);
    labelRecording->setObjectName(QStringLiteral("labelRecording"));
    labelRecording->setWordWrap(true);
    verticalLayout->addWidget(labelRecording);
    previewer = new WaveformPreviewer(this);
    waveformView = new WaveformView(previewer);
    waveformView->setObjectName(QStringLiteral("waveformViewRecording"));
    scrollAreaRecording = new QScrollArea(this);
    scrollAreaRecording->setObjectName(QStringLiteral("scrollAreaRecording"));
    scrollAreaRecording->setWidgetResizable(true);
    scrollAreaRecording->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollAreaRecording->setFixedHeight(kRecordingViewHeight);
    scrollAreaRecording->setWidget(waveformView);
    verticalLayout->addWidget(scrollAreaRecording);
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
    for (int row = 0; row < signalLabels.size(); ++row) {
        tableWidgetComtradeChannels->insertRow(row);
        auto* number = new QTableWidgetItem(QString::number(row + 1));
        number->setFlags(number->flags() & ~Qt::ItemIsEditable);
        tableWidgetComtradeChannels->setItem(row, 0, number);
        auto* label = new QTableWidgetItem(signalLabels.at(row));
        label->setFlags(label->flags() & ~Qt::ItemIsEditable);
        tableWidgetComtradeChannels->setItem(row, 1, label);
        tableWidgetComtradeChannels->setItem(row, kChannelColumn, new QTableWidgetItem());
        auto* unit = new QTableWidgetItem();
        unit->setFlags(unit->flags() & ~Qt::ItemIsEditable);
        tableWidgetComtradeChannels->setItem(row, kUnitColumn, unit);
    }
    tableWidgetComtradeChannels->resizeColumnsToContents();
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
}

ComtradeSetup::~ComtradeSetup()
{
    delete delegate;
}

void ComtradeSetup::setTest(int)
{
}

QStringList ComtradeSetup::readChannelNames(const QString& fileName)
{
    ComtradeRecording recording;
    recording.openConfiguration(fileName);
    QStringList names;
    for (const ComtradeRecording::Channel& channel : recording.analogChannels())
        names.append(channel.name);
    return names;
}

std::optional<ComtradeRecording::Outcome> ComtradeSetup::recordingOutcome() const
{
    if (!configurationOutcome || !configurationOutcome->ok())
        return configurationOutcome;
    return previewer->recordingOutcome();
}

void ComtradeSetup::showChannels(const ComtradeSignal* signal)
{
    channelNames.clear();
    channelUnits.clear();
    ComtradeRecording recording;
    configurationOutcome.reset();
    if (signal) {
        recording.openConfiguration(QString::fromUtf8(signal->fileName));
        configurationOutcome = recording.outcome();
    }
    for (const ComtradeRecording::Channel& channel : recording.analogChannels()) {
        channelNames.append(channel.name);
        channelUnits.append(channel.unit);
    }
    const ComtradeRecord* record = recording.record();
    // No COMTRADE test active: nothing to read, nothing to complain about.
    const QString problem = record || !signal ? QString() : configurationProblem(recording);
    labelRecording->setText(record ? summary(*record) : problem);
    delegate->setChannels(channelNames, channelUnits);

    // Every cell shows what its output holds now, not what an earlier opening left there.
    filling = true;
    bool nothingChosen = true;
    for (int k = 0; k < kOutputSignalCount; ++k) {
        const QString stored = signal ? QString::fromUtf8(signal->channels[k]) : QString();
        nothingChosen = nothingChosen && stored.isEmpty();
        tableWidgetComtradeChannels->item(k, kChannelColumn)->setText(stored);
        suggested[static_cast<size_t>(k)] = false;
        markCell(k, false, !stored.isEmpty() && !channelNames.contains(stored));
    }
    if (signal && nothingChosen) {
        const std::array<int, kOutputSignalCount> suggestion = ComtradeChannelMatch::suggest(channelNames, channelUnits);
        for (int k = 0; k < kOutputSignalCount; ++k) {
            const int position = suggestion[static_cast<size_t>(k)];
            if (position < 0)
                continue;
            tableWidgetComtradeChannels->item(k, kChannelColumn)->setText(channelNames[position]);
            suggested[static_cast<size_t>(k)] = true;
            markCell(k, true, false);
        }
    }
    for (int k = 0; k < kOutputSignalCount; ++k)
        showUnit(k);
    filling = false;
    tableWidgetComtradeChannels->resizeColumnsToContents();
    if (record) {
        previewer->showMessage(tr("Запись читается…"));
        previewer->showRecording(shownChoice(*signal));
    } else {
        previewer->showMessage(problem);
    }
}

ComtradeSignal ComtradeSetup::shownChoice(const ComtradeSignal& stored) const
{
    ComtradeSignal shown = stored;
    for (int k = 0; k < kOutputSignalCount; ++k)
        shown.channels[k] = tableWidgetComtradeChannels->item(k, kChannelColumn)->text().toUtf8();
    return shown;
}

void ComtradeSetup::highlightShownChoice()
{
    const Test* test = project->activeTest();
    const ComtradeSignal* signal = test ? test->comtrade() : nullptr;
    if (signal)
        previewer->updateChosen(shownChoice(*signal));
}

void ComtradeSetup::markCell(int row, bool suggestion, bool missing)
{
    QTableWidgetItem* item = tableWidgetComtradeChannels->item(row, kChannelColumn);
    QFont font = item->font();
    font.setItalic(suggestion);
    font.setStrikeOut(missing);
    item->setFont(font);
    if (suggestion) {
        item->setToolTip(tr("Предложено по имени канала: «Выбрать» подтверждает выбор"));
    } else if (missing) {
        item->setToolTip(tr("Такого канала нет в записи: выход выдаёт 0 В"));
    } else {
        item->setToolTip(QString());
    }
}

void ComtradeSetup::showUnit(int row)
{
    const int position = channelNames.indexOf(tableWidgetComtradeChannels->item(row, kChannelColumn)->text());
    tableWidgetComtradeChannels->item(row, kUnitColumn)->setText(channelUnits.value(position));
}

void ComtradeSetup::showEvent(QShowEvent* event)
{
    const Test* test = project->activeTest();
    showChannels(test ? test->comtrade() : nullptr);
    setFixedSize(sizeHint().expandedTo(size()));
    tableWidgetComtradeChannels->setFocus();
    modified = false;
    // Centred on the window each time it opens.
    QDialog::showEvent(event);
    event->accept();
}

void ComtradeSetup::accept()
{
    Test* test = project->activeTest();
    ComtradeSignal* signal = test ? test->comtrade() : nullptr;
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

void ComtradeSetup::on_tableWidgetComtradeChannels_itemChanged(QTableWidgetItem* item)
{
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
        filling = true;
        markCell(row, false, !item->text().isEmpty() && !channelNames.contains(item->text()));
        showUnit(row);
        filling = false;
        highlightShownChoice();
    }
    modified = true;
}
