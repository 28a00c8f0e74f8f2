#pragma once

#include <QFont>
#include <QPointer>
#include <QSize>
#include <QStyledItemDelegate>

class QAbstractSpinBox;
class QKeyEvent;
class QStyle;

// Decides how a step view's cells are edited: the editor the ManualModel asks for, with its
// precision, how values travel between it and the model, and that a smooth step lasts at most
// 5 seconds.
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

    // The property of an editor that holds why its last key was refused; empty after a key
    // that was taken.
    static constexpr char kRefusalProperty[] = "refusal";

protected:
    // A key that would put a value the editor cannot hold, or Enter or Tab on such a value, is
    // refused and the reason shown beside the editor.
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    QSize spinBoxSize() const;
    static QString refusalOf(const QAbstractSpinBox* editor, const QKeyEvent* key);
    static void showRefusal(QAbstractSpinBox* editor, const QString& refusal);

    // The row height every editor needs; views ask for it per cell on every resize, so it is
    // measured once per style and font.
    mutable QPointer<QStyle> measuredStyle;
    mutable QFont measuredFont;
    mutable QSize measuredSpinBoxSize;
};
