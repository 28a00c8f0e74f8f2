#pragma once

#include <QFont>
#include <QPointer>
#include <QSize>
#include <QStyledItemDelegate>

class QStyle;

// Decides how a step view's cells are edited: the editor the StepsModel asks for, with its
// unit, range and resolution (CellEntry), how values travel between it and the model, and that a
// step made smooth lasts at most 5 seconds.
class StepItemDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

protected:
    // A key that ends the edit, or the loss of the focus, on a text the editor's CellEntry
    // refuses stores nothing and leaves the editor open with the text and its reason.
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    QSize spinBoxSize() const;

    // The row height every editor needs; views ask for it per cell on every resize, so it is
    // measured once per style and font.
    mutable QPointer<QStyle> measuredStyle;
    mutable QFont measuredFont;
    mutable QSize measuredSpinBoxSize;
};
