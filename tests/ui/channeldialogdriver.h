#pragma once

// Works the COMTRADE channel dialog's table as a user does: through the channel column's list
// editor.

#include "comtrade/comtradesetup.h"

#include <QAbstractItemDelegate>
#include <QComboBox>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QtTest>

namespace ChannelDialogDriver {

inline QTableWidget* channelTable(ComtradeSetup& dialog)
{
    return dialog.findChild<QTableWidget*>(QStringLiteral("tableWidgetComtradeChannels"));
}

// The entries the channel column's editor offers.
inline QStringList offered(ComtradeSetup& dialog)
{
    QTableWidget* table = channelTable(dialog);
    QStyleOptionViewItem option;
    QWidget* editor = table->itemDelegateForColumn(2)->createEditor(table->viewport(), option,
                                                                    table->model()->index(0, 2));
    QStringList names;
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        for (int i = 0; i < combo->count(); ++i)
            names.append(combo->itemText(i));
    }
    delete editor;
    return names;
}

// Picks an entry of a channel cell; false when the cell offers no list.
inline bool choose(ComtradeSetup& dialog, int row, int entry)
{
    QTableWidget* table = channelTable(dialog);
    const QModelIndex index = table->model()->index(row, 2);
    QAbstractItemDelegate* delegate = table->itemDelegateForColumn(2);
    QStyleOptionViewItem option;
    QWidget* editor = delegate->createEditor(table->viewport(), option, index);
    auto* combo = qobject_cast<QComboBox*>(editor);
    if (combo) {
        delegate->setEditorData(editor, index);
        combo->setCurrentIndex(entry);
        delegate->setModelData(editor, table->model(), index);
    }
    delete editor;
    return combo != nullptr;
}

} // namespace ChannelDialogDriver
