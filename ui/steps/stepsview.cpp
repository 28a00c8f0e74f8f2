#include "ui/steps/stepsview.h"

#include "ui/steps/stepsmodel.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>

#include <algorithm>
#include <iterator>

namespace {

// How far a heading's text stays from its section's edges, on either side.
constexpr int kHeadingMargin = 8;

} // namespace

StepsView::StepsView(QWidget* parent) : QTreeView(parent), frozen(new QTreeView(this))
{
    for (QTreeView* view : {static_cast<QTreeView*>(this), frozen}) {
        view->setRootIsDecorated(false);
        view->setIndentation(0);
        view->setItemsExpandable(false);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        // Steps are copied, removed and moved together: Ctrl and Shift add to the selection.
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        view->setAlternatingRowColors(true);
        view->header()->setSectionsMovable(false);
        view->header()->setStretchLastSection(false);
        view->header()->setDefaultAlignment(Qt::AlignCenter);
    }
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    // The frozen columns are the number and the results, which take no value.
    frozen->setEditTriggers(QAbstractItemView::NoEditTriggers);
    frozen->setFocusPolicy(Qt::NoFocus);
    frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    frozen->setFrameShape(QFrame::NoFrame);
    frozen->setItemDelegateForColumn(StepsModel::ColumnNumber, new StepNumberDelegate(frozen, this));
    setItemDelegateForColumn(StepsModel::ColumnNumber, new StepNumberDelegate(this));
    connect(verticalScrollBar(), &QScrollBar::valueChanged, frozen->verticalScrollBar(), &QScrollBar::setValue);
    connect(frozen->verticalScrollBar(), &QScrollBar::valueChanged, verticalScrollBar(), &QScrollBar::setValue);
    header()->setObjectName(QStringLiteral("stepHeader"));
    connect(header(), &QHeaderView::sectionResized, this, &StepsView::sectionResized);
}

StepsView::~StepsView() = default;

const std::vector<int>& StepsView::frozenColumns()
{
    static const std::vector<int> kColumns = {StepsModel::ColumnNumber, StepsModel::ColumnTimes,
                                              StepsModel::ColumnStates};
    return kColumns;
}

const std::vector<int>& StepsView::leadingColumns()
{
    // The assessment follows the results, before the signal columns; whether the step ends on
    // its expected change is read beside that change.
    static const std::vector<int> kColumns = {
        StepsModel::ColumnNumber,         StepsModel::ColumnTimes,        StepsModel::ColumnStates,
        StepsModel::ColumnExpectedChange, StepsModel::ColumnEndOnContact, StepsModel::ColumnTriggerDelay,
        StepsModel::ColumnExpectedTime,   StepsModel::ColumnTolerance,    StepsModel::ColumnTolerancePercent,
        StepsModel::ColumnVerdict,
    };
    return kColumns;
}

QString StepsView::shownText(const QModelIndex& index)
{
    if (index.column() == StepsModel::ColumnNumber && index.isValid() && !index.parent().isValid())
        return index.model()->headerData(index.row(), Qt::Vertical).toString();
    return index.data().toString();
}

StepNumberDelegate::StepNumberDelegate(QObject* parent, const QAbstractItemView* rowsOf)
    : QStyledItemDelegate(parent), levelWith(rowsOf)
{
}

QSize StepNumberDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (!levelWith || !index.isValid())
        return size;
    const int columns = index.model()->columnCount(index.parent());
    for (int column = 0; column < columns; ++column) {
        if (column == index.column())
            continue;
        const QModelIndex cell = index.sibling(index.row(), column);
        if (const QAbstractItemDelegate* delegate = levelWith->itemDelegate(cell))
            size.setHeight(std::max(size.height(), delegate->sizeHint(option, cell).height()));
    }
    return size;
}

void StepNumberDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.column() == StepsModel::ColumnNumber && !index.parent().isValid()) {
        option->text = StepsView::shownText(index);
        option->features |= QStyleOptionViewItem::HasDisplay;
    }
}

void StepsView::setModel(QAbstractItemModel* model)
{
    QTreeView::setModel(model);
    frozen->setModel(model);
    frozen->setSelectionModel(selectionModel());
    if (!model)
        return;
    connect(model, &QAbstractItemModel::rowsInserted, this, &StepsView::unfold);
    connect(model, &QAbstractItemModel::modelReset, this, &StepsView::unfoldAll);
    connect(model, &QAbstractItemModel::layoutChanged, this, &StepsView::unfoldAll);
    connect(model, &QAbstractItemModel::rowsMoved, this, &StepsView::unfoldAll);
    unfoldAll();
}

void StepsView::setCellDelegate(QAbstractItemDelegate* delegate)
{
    setItemDelegate(delegate);
    frozen->setItemDelegate(delegate);
}

void StepsView::unfold(const QModelIndex& parent, int first, int last)
{
    if (parent.isValid())
        return;
    for (int row = first; row <= last; ++row) {
        expand(model()->index(row, 0));
        frozen->expand(model()->index(row, 0));
    }
}

// A step's lines are always in view: the tree is never folded.
void StepsView::unfoldAll()
{
    expandAll();
    frozen->expandAll();
    arrangeColumns(this);
    arrangeColumns(frozen);
    const int columns = model() ? model()->columnCount() : 0;
    for (int column = 0; column < columns; ++column) {
        const bool frozenColumn = std::find(frozenColumns().begin(), frozenColumns().end(), column)
                                  != frozenColumns().end();
        frozen->setColumnHidden(column, !frozenColumn);
        frozen->setColumnWidth(column, columnWidth(column));
        if (columnWidth(column) < headingWidth(column))
            setColumnWidth(column, headingWidth(column));
    }
    placeFrozen();
}

void StepsView::arrangeColumns(QTreeView* view) const
{
    QHeaderView* columns = view->header();
    if (columns->count() != StepsModel::kColumnCount)
        return;
    int visual = 0;
    for (int column : leadingColumns())
        columns->moveSection(columns->visualIndex(column), visual++);
}

int StepsView::headingWidth(int column) const
{
    if (!model())
        return 0;
    const QStringList lines = model()->headerData(column, Qt::Horizontal).toString().split(QLatin1Char('\n'));
    int widest = 0;
    for (const QString& line : lines)
        widest = std::max(widest, header()->fontMetrics().horizontalAdvance(line));
    return widest + 2 * kHeadingMargin;
}

// No heading is cut: a column dragged narrower than its heading stops there. The frozen view
// keeps the widths of the columns it covers.
void StepsView::sectionResized(int column, int, int newWidth)
{
    const int narrowest = headingWidth(column);
    if (newWidth < narrowest) {
        header()->resizeSection(column, narrowest);
        return;
    }
    frozen->setColumnWidth(column, newWidth);
    placeFrozen();
}

int StepsView::frozenWidth() const
{
    int width = 0;
    for (int column : frozenColumns()) {
        if (model() && column < model()->columnCount())
            width += columnWidth(column);
    }
    return width;
}

void StepsView::placeFrozen()
{
    // Its rows lie level with the rows below only under a header as high.
    frozen->header()->setFixedHeight(header()->height());
    frozen->setGeometry(frameWidth(), frameWidth(), frozenWidth(), viewport()->height() + header()->height());
    // In a view too narrow for the signal columns beside them, the number and the results scroll
    // with the others.
    frozen->setVisible(model() && model()->columnCount() == StepsModel::kColumnCount
                       && frozenWidth() <= viewport()->width() / 2);
}

bool StepsView::isTyping(const QKeyEvent* event)
{
    const QString text = event->text();
    return !text.isEmpty() && text.at(0).isPrint()
           && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

void StepsView::keyPressEvent(QKeyEvent* event)
{
    // The editor is opened as the edit key opens it and then given the key typed, so that the
    // typed text is the editor's whole text, as the per-step views take it.
    if (isTyping(event) && state() != QAbstractItemView::EditingState
        && edit(currentIndex(), QAbstractItemView::EditKeyPressed, nullptr)) {
        if (QWidget* editor = indexWidget(currentIndex()))
            QCoreApplication::sendEvent(editor, event);
        return;
    }
    QTreeView::keyPressEvent(event);
}

void StepsView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // The view would open the next cell's editor on Tab; a spreadsheet only moves there.
    const bool down = hint == QAbstractItemDelegate::SubmitModelCache;
    const bool right = hint == QAbstractItemDelegate::EditNextItem;
    QTreeView::closeEditor(editor, right ? QAbstractItemDelegate::NoHint : hint);
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !(down || right))
        return;
    if (down) {
        // The line below, which after a step's last line is the next step's row.
        const QModelIndex below = indexBelow(current);
        if (below.isValid())
            setCurrentIndex(below.sibling(below.row(), current.column()));
        return;
    }
    const int next = header()->logicalIndex(header()->visualIndex(current.column()) + 1);
    if (next >= 0)
        setCurrentIndex(current.sibling(current.row(), next));
}

void StepsView::commitOpenEditor()
{
    if (state() != QAbstractItemView::EditingState)
        return;
    if (QWidget* editor = indexWidget(currentIndex())) {
        commitData(editor);
        QTreeView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

std::vector<int> StepsView::selectedSteps() const
{
    std::vector<int> steps;
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        steps.push_back(StepsModel::stepOf(index));
    std::sort(steps.begin(), steps.end());
    steps.erase(std::unique(steps.begin(), steps.end()), steps.end());
    steps.erase(std::remove(steps.begin(), steps.end(), -1), steps.end());
    return steps;
}

bool StepsView::selectSteps(const std::vector<int>& steps)
{
    // Rows are selected as such, never through the view's own selection by click, which reads
    // the keys held at that moment: with Ctrl still down, the steps a run plays would pile up.
    QItemSelection selection;
    const int count = model() ? model()->rowCount() : 0;
    const int lastColumn = model() ? model()->columnCount() - 1 : 0;
    for (int step : steps) {
        if (step < 0 || step >= count)
            continue;
        const QModelIndex row = model()->index(step, 0);
        selection.select(row, row.sibling(step, lastColumn));
        const int lines = model()->rowCount(row);
        if (lines > 0)
            selection.select(model()->index(0, 0, row), model()->index(lines - 1, lastColumn, row));
    }
    if (selection.isEmpty())
        return false;
    selectionModel()->setCurrentIndex(selection.first().topLeft(), QItemSelectionModel::NoUpdate);
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    showSteps(steps);
    return true;
}

void StepsView::showSteps(const std::vector<int>& steps)
{
    const int count = model() ? model()->rowCount() : 0;
    std::vector<int> shown;
    std::copy_if(steps.begin(), steps.end(), std::back_inserter(shown), [count](int step) { return step >= 0 && step < count; });
    if (shown.empty())
        return;
    // The steps are in view with all their lines, from the last line of the last one up.
    const int horizontal = horizontalScrollBar()->value();
    const QModelIndex last = model()->index(shown.back(), 0);
    const int lastLines = model()->rowCount(last);
    const QModelIndex lastLine = lastLines > 0 ? model()->index(lastLines - 1, 0, last) : last;
    scrollTo(lastLine);
    // Scrolled per pixel, the view may stop a pixel short of the line's lower edge.
    const int below = visualRect(lastLine).bottom() - viewport()->rect().bottom();
    if (below > 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + below);
    scrollTo(model()->index(shown.front(), 0));
    horizontalScrollBar()->setValue(horizontal);
}

void StepsView::resizeEvent(QResizeEvent* event)
{
    QTreeView::resizeEvent(event);
    placeFrozen();
}

void StepsView::updateGeometries()
{
    QTreeView::updateGeometries();
    placeFrozen();
}

// A cell the frozen columns would cover is scrolled out from under them.
QModelIndex StepsView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = QTreeView::moveCursor(cursorAction, modifiers);
    if (cursorAction == MoveLeft && current.isValid() && frozen->isVisible()
        && visualRect(current).left() < frozenWidth()) {
        const int covered = frozenWidth() - visualRect(current).left();
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - covered);
    }
    return current;
}

void StepsView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    const bool frozenColumn = std::find(frozenColumns().begin(), frozenColumns().end(), index.column())
                              != frozenColumns().end();
    // The frozen columns are always in view: bringing one of them into view moves nothing sideways.
    if (frozenColumn) {
        const int horizontal = horizontalScrollBar()->value();
        QTreeView::scrollTo(index, hint);
        horizontalScrollBar()->setValue(horizontal);
        return;
    }
    QTreeView::scrollTo(index, hint);
}
