/*
 * Presents one StepsView and its StepsModel as a table of steps, each with a small table of its
 * lines. StepTableProbe hands out a StepLines per row; its StepLinesModel turns a (line, column)
 * index into one of the real model, and reads, edits, selection and geometry then go through that
 * index to the view. Nothing is copied, so every StepLines shares the view's single current cell,
 * selection and scroll position, and acting on one step can change what another reports.
 */
#include "tests/ui/steptableprobe.h"

#include "model/project.h"
#include "ui/steps/stepsmodel.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>

#include <algorithm>

StepLinesModel::StepLinesModel(StepsModel* stepsModel, int stepRow) : steps(stepsModel), step(stepRow) {}

QModelIndex StepLinesModel::sourceIndex(const QModelIndex& index) const
{
    if (!index.isValid())
        return QModelIndex();
    return steps->lineIndex(step, index.row(), index.column());
}

int StepLinesModel::rowCount(const QModelIndex& parent) const
{
    // A StepLines outlives its row when steps are removed, so a step past the end has no lines
    // instead of counting the children of a missing row.
    if (parent.isValid() || step >= steps->rowCount())
        return 0;
    return 1 + steps->rowCount(steps->index(step, 0));
}

int StepLinesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : steps->columnCount();
}

QVariant StepLinesModel::data(const QModelIndex& index, int role) const
{
    const QModelIndex source = sourceIndex(index);
    // Displayed text comes from the view's own wording of the cell; the other roles are the
    // model's raw answer.
    if (role == Qt::DisplayRole)
        return StepsView::shownText(source);
    return source.data(role);
}

bool StepLinesModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    return steps->setData(sourceIndex(index), value, role);
}

Qt::ItemFlags StepLinesModel::flags(const QModelIndex& index) const
{
    return steps->flags(sourceIndex(index));
}

// The view's selection spans all steps, so this step's cells are checked one by one; a single
// selected cell is enough.
bool StepLineSelection::hasSelection() const
{
    for (int line = 0; line < lines->rowCount(); ++line) {
        for (int column = 0; column < lines->columnCount(); ++column) {
            if (view->selectionModel()->isSelected(lines->sourceIndex(lines->index(line, column))))
                return true;
        }
    }
    return false;
}

void StepLineSelection::select(const QModelIndex& index, QItemSelectionModel::SelectionFlags command)
{
    // The command acts on the selection shared by all steps: one that includes Clear also drops
    // what is selected in the others.
    view->selectionModel()->select(lines->sourceIndex(index), command);
}

// The cast is unchecked, so the view must already have a StepsModel set. The selection keeps a
// pointer to the lines member beside it.
StepLines::StepLines(StepsView* view, int stepRow)
    : mView(view), step(stepRow), lines(static_cast<StepsModel*>(view->model()), stepRow), selection(view, &lines)
{
}

QModelIndex StepLines::currentIndex() const
{
    const QModelIndex current = mView->currentIndex();
    if (StepsModel::stepOf(current) != step)
        return QModelIndex();
    return lines.index(StepsModel::lineOf(current), current.column());
}

bool StepLines::edit(const QModelIndex& index)
{
    mView->setCurrentIndex(sourceIndex(index));
    mView->edit(sourceIndex(index));
    // QAbstractItemView::edit() returns nothing for a single index, so whether an editor opened is
    // told by the widget now sitting on the cell.
    return mView->indexWidget(sourceIndex(index)) != nullptr;
}

bool StepLines::hasFocus() const
{
    return mView->hasFocus();
}

void StepLines::setFocus()
{
    mView->setFocus();
}

int StepLines::rowHeight(int line) const
{
    return mView->visualRect(sourceIndex(lines.index(line, 0))).height();
}

int StepLines::columnWidth(int column) const
{
    return mView->columnWidth(column);
}

QHeaderView* StepLines::horizontalHeader() const
{
    return mView->header();
}

QAbstractItemDelegate* StepLines::itemDelegate() const
{
    return mView->itemDelegate();
}

QFontMetrics StepLines::fontMetrics() const
{
    return mView->fontMetrics();
}

QStyle* StepLines::style() const
{
    return mView->style();
}

// Although const, this may move the view's scroll bars, so rectangles obtained earlier can be out
// of date after a call for another cell.
QRect StepLines::visualRect(const QModelIndex& index) const
{
    const QModelIndex source = sourceIndex(index);
    const std::vector<int>& frozen = StepsView::frozenColumns();
    const bool stays = std::find(frozen.begin(), frozen.end(), source.column()) != frozen.end();
    // A cell out of view is scrolled into it first, as the user does before clicking it; the
    // view lays itself out again as it scrolls.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Each pass lays out, measures and corrects one direction, vertical first, so a cell off
        // both ways needs two passes and a third to confirm. The limit also ends the loop for a
        // cell too large to fit, which would be pushed back and forth.
        mView->doItemsLayout();
        const QRect area = mView->viewport()->rect();
        const QRect rect = mView->visualRect(source);
        // The frozen view lies over the left part of the viewport, so a scrolling cell is clear
        // only to the right of its width. With 80 covered and a cell starting at 30, the bar goes
        // back by 50.
        const int covered = mView->frozenView()->isVisible() && !stays ? mView->frozenView()->width() : 0;
        QScrollBar* sideways = mView->horizontalScrollBar();
        QScrollBar* upDown = mView->verticalScrollBar();
        if (rect.top() < 0)
            upDown->setValue(upDown->value() + rect.top());
        else if (rect.bottom() > area.bottom())
            upDown->setValue(upDown->value() + rect.bottom() - area.bottom());
        else if (!mView->frozenView()->isVisible() || !stays) {
            if (rect.right() > area.right())
                sideways->setValue(sideways->value() + rect.right() - area.right());
            else if (rect.left() < covered)
                sideways->setValue(sideways->value() - (covered - rect.left()));
            else
                break;
        } else {
            // A frozen column doesn't move sideways, so once its row is in view there is nothing
            // left to correct.
            break;
        }
    }
    // The cell the user sees is the frozen view's, so its rectangle is taken there and carried
    // through the view's coordinates into those of the main viewport.
    if (mView->frozenView()->isVisible() && stays) {
        const QRect shown = mView->frozenView()->visualRect(source);
        const QPoint inView = mView->frozenView()->viewport()->mapTo(mView, shown.topLeft());
        return QRect(mView->viewport()->mapFrom(mView, inView), shown.size());
    }
    return mView->visualRect(source);
}

QWidget* StepLines::viewport() const
{
    return mView->viewport();
}

// Column 0 of each line gives the top and height, while left and width come from the scroll value
// and the column widths: widths 40, 60 and 100 scrolled by 30 give x = -30, width 200. Unlike
// visualRect(), it doesn't scroll.
QRect StepLines::stepRect() const
{
    QRect rect;
    for (int line = 0; line < lines.rowCount(); ++line)
        rect |= mView->visualRect(lines.sourceIndex(lines.index(line, 0)));
    int width = 0;
    for (int column = 0; column < lines.columnCount(); ++column)
        width += mView->columnWidth(column);
    return QRect(-mView->horizontalScrollBar()->value(), rect.top(), width, rect.height());
}

QSize StepLines::size() const
{
    return stepRect().size();
}

QPoint StepLines::mapTo(const QWidget* parent, const QPoint& position) const
{
    // The position counts from the step's top-left corner, which lies left of the viewport once
    // scrolled. Qt requires the parent to be an ancestor of the viewport.
    return mView->viewport()->mapTo(parent, stepRect().topLeft() + position);
}

void StepLines::setCurrentIndex(const QModelIndex& index)
{
    mView->setCurrentIndex(sourceIndex(index));
}

bool StepLines::isEnabled() const
{
    return mView->isEnabled();
}

QModelIndexList StepSelection::selectedRows() const
{
    QModelIndexList rows;
    for (int step : view->selectedSteps())
        rows << view->model()->index(step, 0);
    return rows;
}

bool StepSelection::isRowSelected(int row, const QModelIndex& parent) const
{
    // Steps are top-level rows, so a row under a valid parent is a line and never counts as a
    // selected step.
    if (parent.isValid())
        return false;
    const std::vector<int> selected = view->selectedSteps();
    return std::find(selected.begin(), selected.end(), row) != selected.end();
}

bool StepSelection::hasSelection() const
{
    return view->selectionModel()->hasSelection();
}

StepTableProbe::StepTableProbe(StepsView* view) : mView(view), selection(view) {}

StepsModel* StepTableProbe::model() const
{
    return static_cast<StepsModel*>(mView->model());
}

int StepTableProbe::rowCount() const
{
    return model()->rowCount();
}

int StepTableProbe::columnCount() const
{
    return rowCount() == 0 ? 0 : model()->columnCount();
}

// The text is taken at the time of the call; a Cell kept across an edit still holds the old one.
StepTableProbe::Cell StepTableProbe::item(int row, int column) const
{
    return {StepsView::shownText(model()->index(row, column))};
}

void StepTableProbe::selectRow(int row)
{
    mView->selectSteps({row});
}

void StepTableProbe::setCurrentCell(int row, int column)
{
    mView->selectSteps({row});
    // Set last, so the requested column is current whatever cell selecting the step has left
    // current.
    mView->setCurrentIndex(model()->index(row, column));
}

void StepTableProbe::clearSelection()
{
    mView->clearSelection();
}

void StepTableProbe::scrollTo(const QModelIndex& index)
{
    mView->scrollTo(index);
}

QWidget* StepTableProbe::viewport() const
{
    return mView->viewport();
}

QScrollBar* StepTableProbe::horizontalScrollBar() const
{
    return mView->horizontalScrollBar();
}

QScrollBar* StepTableProbe::verticalScrollBar() const
{
    return mView->verticalScrollBar();
}

bool StepTableProbe::hasFocus() const
{
    return mView->hasFocus();
}

bool StepTableProbe::isEnabled() const
{
    return mView->isEnabled();
}

// The same row gives the same object for the probe's lifetime, and the probe owns it. It is bound
// to the row number, not to the step: after a reorder it shows whichever step now stands there.
StepLines* StepTableProbe::step(int row)
{
    if (row < 0 || row >= rowCount() || model()->columnCount() != StepsModel::kColumnCount)
        return nullptr;
    std::unique_ptr<StepLines>& lines = steps[row];
    if (!lines)
        lines = std::make_unique<StepLines>(mView, row);
    return lines.get();
}
