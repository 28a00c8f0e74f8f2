#pragma once

// Works the COMTRADE channel dialog's table as a user does: through the channel column's list
// editor, whose first entry chooses no channel, and through the code page list.

#include "ui/dialogs/comtradesetup.h"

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

// The entries of the channel column's editor, the one that chooses none included.
inline QStringList entries(ComtradeSetup& dialog)
{
    QTableWidget* table = channelTable(dialog);
    QStyleOptionViewItem option;
    QWidget* editor = table->itemDelegateForColumn(2)->createEditor(table->viewport(), option,
                                                                    table->model()->index(0, 2));
    QStringList texts;
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        for (int i = 0; i < combo->count(); ++i)
            texts.append(combo->itemText(i));
    }
    delete editor;
    return texts;
}

// The channels the editor offers, after the entry that chooses none.
inline QStringList offered(ComtradeSetup& dialog)
{
    return entries(dialog).mid(1);
}

// Picks an entry of a channel cell: channel `entry` of those offered, or none for -1; false
// when the cell offers no list.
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
        combo->setCurrentIndex(entry + 1);
        delegate->setModelData(editor, table->model(), index);
    }
    delete editor;
    return combo != nullptr;
}

// The code page list below the table.
inline QComboBox* codePages(ComtradeSetup& dialog)
{
    return dialog.findChild<QComboBox*>(QStringLiteral("comboBoxEncoding"));
}

// Picks a code page of the list as a user does ("Автоматически", "UTF-8", "Windows-1251",
// "GBK"); false when the list does not offer it.
inline bool chooseCodePage(ComtradeSetup& dialog, const QString& name)
{
    QComboBox* list = codePages(dialog);
    const int entry = list ? list->findText(name) : -1;
    if (entry < 0)
        return false;
    list->setCurrentIndex(entry);
    emit list->activated(entry);
    return true;
}

} // namespace ChannelDialogDriver
