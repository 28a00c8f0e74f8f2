#include "ui/steps/stepview.h"

#include "ui/steps/stepsview.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>

StepView::StepView(QWidget* parent) : QTableView(parent)
{
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
}

void StepView::keyPressEvent(QKeyEvent* event)
{
    // The editor is opened as the edit key opens it and then given the key typed: the toolkit's
    // own start on any key loses the editor again inside the step table, whose cells are views.
    if (StepsView::isTyping(event) && state() != QAbstractItemView::EditingState
        && edit(currentIndex(), QAbstractItemView::EditKeyPressed, nullptr)) {
        if (QWidget* editor = indexWidget(currentIndex()))
            QCoreApplication::sendEvent(editor, event);
        return;
    }
    QTableView::keyPressEvent(event);
}

void StepView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // The view would open the next cell's editor on Tab; a spreadsheet only moves there.
    // The step views share one delegate, so every view hears of every editor closing.
    const bool mine = editor && isAncestorOf(editor);
    const bool down = hint == QAbstractItemDelegate::SubmitModelCache;
    const bool right = hint == QAbstractItemDelegate::EditNextItem;
    QTableView::closeEditor(editor, right ? QAbstractItemDelegate::NoHint : hint);
    const QModelIndex current = currentIndex();
    if (!mine || !current.isValid() || !(down || right))
        return;
    if (down) {
        if (current.row() + 1 < model()->rowCount())
            setCurrentIndex(current.sibling(current.row() + 1, current.column()));
        else
            emit leftBelow(current.column());
        return;
    }
    const int visual = horizontalHeader()->visualIndex(current.column());
    const int next = horizontalHeader()->logicalIndex(visual + 1);
    if (next >= 0)
        setCurrentIndex(current.sibling(current.row(), next));
}
