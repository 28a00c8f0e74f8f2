/*
 * Gives table cells an editor picked by mode and moves text between that editor and the model. The
 * mode is set beforehand through setItems or setFileMode; filling the editor and storing its text
 * then go by the editor's actual class, not by the mode.
 */
#include "ui/entry/customitemdelegate.h"

#include <QComboBox>
#include <QLineEdit>

CustomItemDelegate::CustomItemDelegate(QObject* parent) : QStyledItemDelegate(parent)
{
}

void CustomItemDelegate::setItems(const QStringList& list)
{
    entries = list;
    editMode = Mode::List;
}

void CustomItemDelegate::setFileMode(const QString& dir, const QString& caption,
                                     const QString& filter)
{
    fileDir = dir;
    fileDialogCaption = caption;
    fileDialogFilter = filter;
    editMode = Mode::File;
}

QWidget* CustomItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                          const QModelIndex&) const
{
    switch (editMode) {
    case Mode::Plain:
        return new QLineEdit(parent);
    case Mode::List: {
        auto* combo = new QComboBox(parent);
        combo->addItems(entries);
        return combo;
    }
    case Mode::File:
        // With no editor returned the view starts no editing, and the double click is left to
        // others.
        break;
    }
    return nullptr;
}

void CustomItemDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    const QString text = index.data(Qt::DisplayRole).toString();
    // A text missing from the list gives findText -1, which leaves the combo box with nothing
    // selected.
    if (auto* combo = qobject_cast<QComboBox*>(editor))
        combo->setCurrentIndex(combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
    else if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->setText(text);
}

void CustomItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                      const QModelIndex& index) const
{
    if (auto* combo = qobject_cast<QComboBox*>(editor))
        model->setData(index, combo->currentText(), Qt::EditRole);
    else if (auto* line = qobject_cast<QLineEdit*>(editor))
        model->setData(index, line->text(), Qt::EditRole);
}
