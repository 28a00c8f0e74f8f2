/*
 * Builds a window-modal table dialog with one row per output signal and an editable channel
 * column. Each showing reads the channel names from the active test's configuration file, hands
 * them to the column's delegate and fills in the stored choices. Every later edit of a channel
 * cell reaches the item-changed slot, which writes the cell's text into the active test's signal.
 * The row number is the shared key: it picks the signal label, the table row and the entry in the
 * signal's channel array.
 */
#include "comtrade/comtradesetup.h"

#include "comtrade/comtradeanalogchannel.h"
#include "comtrade/comtraderecord.h"
#include "ui/customitemdelegate.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFile>
#include <QHeaderView>
#include <QOperatingSystemVersion>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The column that carries the delegate, and the one whose changes the slot stores.
constexpr int kChannelColumn = 2;

} // namespace

ComtradeSetup::ComtradeSetup(Project* project, QWidget* parent)
    : QDialog(parent)
    , project(project)
    , headerLabels{tr("№"), tr("Сигнал"), tr("Канал COMTRADE")}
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
    // This name is part of the wiring: connectSlotsByName pairs it with
    // on_tableWidgetComtradeChannels_itemChanged, so renaming one without the other leaves edits
    // unstored.
    tableWidgetComtradeChannels->setObjectName(QStringLiteral("tableWidgetComtradeChannels"));
    // With no scroll bars, the table must show all its rows at once; the adjust policy below makes
    // its size hint follow its contents.
    tableWidgetComtradeChannels->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tableWidgetComtradeChannels->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tableWidgetComtradeChannels->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    verticalLayout->addWidget(tableWidgetComtradeChannels);
    buttonBox = new QDialogButtonBox(Qt::Horizontal, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    verticalLayout->addWidget(buttonBox);

    setWindowTitle(tr("Каналы COMTRADE"));
    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    delegate = new CustomItemDelegate(tableWidgetComtradeChannels);
    buttonBox->button(QDialogButtonBox::Ok)->setText(tr("Выбрать"));
    buttonBox->button(QDialogButtonBox::Cancel)->setText(tr("Отмена"));

    tableWidgetComtradeChannels->setColumnCount(headerLabels.size());
    tableWidgetComtradeChannels->setHorizontalHeaderLabels(headerLabels);
    tableWidgetComtradeChannels->setItemDelegateForColumn(kChannelColumn, delegate);
    // The order of signalLabels must match the signal's channel array, because the row index is
    // used for both: row 3, shown as number 4, is I0 and stands for channels[3].
    for (int row = 0; row < signalLabels.size(); ++row) {
        tableWidgetComtradeChannels->insertRow(row);
        auto* number = new QTableWidgetItem(QString::number(row + 1));
        // Number and label are read-only, which leaves the channel column as the one the user can
        // edit.
        number->setFlags(number->flags() & ~Qt::ItemIsEditable);
        tableWidgetComtradeChannels->setItem(row, 0, number);
        auto* label = new QTableWidgetItem(signalLabels.at(row));
        label->setFlags(label->flags() & ~Qt::ItemIsEditable);
        tableWidgetComtradeChannels->setItem(row, 1, label);
        // The empty item is required: showEvent calls setText on the item of this cell without
        // testing for null.
        tableWidgetComtradeChannels->setItem(row, kChannelColumn, new QTableWidgetItem());
    }
    tableWidgetComtradeChannels->resizeColumnsToContents();
    // Windows 11 also reports major version 10, so it takes this branch too.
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
    // The table does not own a delegate set for a column. This body runs before QObject deletes
    // the child widgets, and a deleted QObject leaves its parent's child list, so it is not
    // deleted a second time.
    delete delegate;
}

void ComtradeSetup::setTest(int)
{
}

QStringList ComtradeSetup::readChannelNames(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A null result means the parse failed and leaves the list empty.
    ComtradeRecord* record = ComtradeRecord::parse(&file, nullptr);
    QStringList names;
    if (record) {
        for (int i = 0; i < record->analogCount(); ++i)
            names.append(record->analogChannel(i)->name());
        // Deletion waits for the event loop; the names have been collected by then.
        record->deleteLater();
    }
    file.close();
    return names;
}

// Reloads names and choices at each showing, since the active test may have changed in between.
// Without an active COMTRADE signal the delegate gets an empty list.
void ComtradeSetup::showEvent(QShowEvent* event)
{
    const Test* test = project->activeTest();
    const ComtradeSignal* signal = test ? test->comtrade() : nullptr;
    const QStringList names = signal ? readChannelNames(QString::fromUtf8(signal->fileName)) : QStringList();
    delegate->setItems(names);
    if (signal) {
        for (int k = 0; k < kOutputSignalCount; ++k) {
            const QString stored = QString::fromUtf8(signal->channels[k]);
            // A stored name that the file does not contain is not put into the cell, and the test
            // keeps it.
            if (names.contains(stored))
                tableWidgetComtradeChannels->item(k, kChannelColumn)->setText(stored);
        }
    }
    setFixedSize(size());
    tableWidgetComtradeChannels->setFocus();
    // Must follow the loop above: setText emits itemChanged, whose slot writes the same name back
    // and sets this flag although the user has changed nothing.
    modified = false;
    event->accept();
}

void ComtradeSetup::closeEvent(QCloseEvent* event)
{
    event->accept();
}

void ComtradeSetup::on_tableWidgetComtradeChannels_itemChanged(QTableWidgetItem* item)
{
    Test* test = project->activeTest();
    ComtradeSignal* signal = test ? test->comtrade() : nullptr;
    // Changes in the number and label columns end here, as do those arriving while no COMTRADE
    // signal is active.
    if (!signal || !item->tableWidget() || item->column() != kChannelColumn)
        return;
    // The bounds check keeps the row inside the channel array. Names are stored as UTF-8, which
    // showEvent reverses with fromUtf8.
    if (item->row() >= 0 && item->row() < kOutputSignalCount)
        signal->channels[item->row()] = item->text().toUtf8();
    modified = true;
}
