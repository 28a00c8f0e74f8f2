/*
 * Edits a channel cell through a combo box whose channel entries hold the name twice, as the shown
 * text and as item data. setChannels() supplies the lists that the next createEditor() uses.
 * setEditorData() looks for the cell's name among the data, and setModelData() writes the current
 * entry's data back. The first entry holds an empty string, so choosing it empties the cell
 * instead of storing its label.
 */
#include "ui/dialogs/comtradechanneldelegate.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QStyle>

#include <algorithm>

ComtradeChannelDelegate::ComtradeChannelDelegate(QObject* parent) : QStyledItemDelegate(parent)
{
}

void ComtradeChannelDelegate::setChannels(const QStringList& names, const QStringList& units)
{
    mNames = names;
    mUnits = units;
}

QString ComtradeChannelDelegate::noneText()
{
    return tr("(нет)");
}

QWidget* ComtradeChannelDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                               const QModelIndex&) const
{
    auto* combo = new QComboBox(parent);
    // The list shows each name whole, however narrow the cell it opens from.
    combo->view()->setTextElideMode(Qt::ElideNone);
    combo->addItem(noneText(), QString());
    for (int i = 0; i < mNames.size(); ++i) {
        combo->addItem(mNames[i], mNames[i]);
        // value() gives an empty string past the end, so a missing unit just leaves the entry
        // without a tooltip.
        const QString unit = mUnits.value(i);
        if (!unit.isEmpty())
            combo->setItemData(combo->count() - 1, tr("Единицы: %1").arg(unit), Qt::ToolTipRole);
    }
    int widest = 0;
    for (const QString& name : mNames)
        widest = std::max(widest, combo->view()->fontMetrics().horizontalAdvance(name));
    // Room beside the text for the list's margins and its scroll bar.
    combo->view()->setMinimumWidth(widest + 2 * combo->style()->pixelMetric(QStyle::PM_DefaultFrameWidth)
                                   + combo->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + combo->fontMetrics().averageCharWidth() * 2);
    return combo;
}

void ComtradeChannelDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* combo = qobject_cast<QComboBox*>(editor);
    if (!combo)
        return;
    const QString name = index.data(Qt::DisplayRole).toString();
    // Names are matched exactly: "IA" and "IA " are two channels.
    int entry = name.isEmpty() ? 0 : -1;
    // Entry 0 is the empty choice, so the search starts at 1. A name that is not in the list
    // leaves -1, which shows no entry as current.
    for (int i = 1; i < combo->count() && entry < 0; ++i) {
        if (combo->itemData(i).toString() == name)
            entry = i;
    }
    combo->setCurrentIndex(entry);
}

void ComtradeChannelDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                           const QModelIndex& index) const
{
    auto* combo = qobject_cast<QComboBox*>(editor);
    // With no current entry the model is left alone, so opening and closing the editor on an
    // unlisted name does not erase it.
    if (combo && combo->currentIndex() >= 0)
        model->setData(index, combo->currentData().toString(), Qt::EditRole);
}
