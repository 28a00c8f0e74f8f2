#pragma once

#include <QFont>
#include <QPointer>
#include <QSize>
#include <QStyledItemDelegate>

class QStyle;

// The editors of a step view: which cell can be edited, with which editor, range and
// precision, and how values travel between the editor and the ManualModel.
class ManualModelItemDelegate : public QStyledItemDelegate {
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

    // "N - N·F" for the orders N from 2 while N·F stays within 1000 Hz; empty when F <= 0.
    static QStringList harmonicOrders(double frequency);

private:
    QSize spinBoxSize() const;

    // The row height every editor needs; views ask for it per cell on every resize, so it is
    // measured once per style and font.
    mutable QPointer<QStyle> measuredStyle;
    mutable QFont measuredFont;
    mutable QSize measuredSpinBoxSize;
};
