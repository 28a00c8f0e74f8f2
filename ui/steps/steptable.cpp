#include "ui/steps/steptable.h"

#include "model/project.h"
#include "storage/workspace.h"
#include "ui/dialogs/dialogs.h"
#include "ui/entry/customitemdelegate.h"
#include "ui/steps/stepitemdelegate.h"
#include "ui/steps/stepcells.h"
#include "ui/steps/stepsmodel.h"
#include "ui/steps/stepsview.h"

#include <QHeaderView>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace {

// The assessment's columns and the contact's states show different texts in different steps and
// after every run: each is as wide as the widest text it can show, so that every step reads it
// whole.
int widestTextWidth(const StepsView* view, int column)
{
    const QString text = StepCells::widestText(column);
    if (text.isEmpty())
        return 0;
    const int margin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    return view->fontMetrics().horizontalAdvance(text) + 2 * margin;
}

// What resizing a column to its contents gives: the cells' width or the heading's.
int contentsWidth(const StepsView* view, int column)
{
    const QAbstractItemView* base = view;
    return std::max(base->sizeHintForColumn(column), view->header()->sectionSizeHint(column));
}

} // namespace

StepTable::StepTable(StepsView* stepsView, Project* openProject, QObject* parent)
    : QObject(parent),
      view(stepsView),
      project(openProject),
      steps(std::make_unique<StepsModel>(openProject)),
      stepDelegate(std::make_unique<StepItemDelegate>()),
      fileDelegate(new CustomItemDelegate(stepsView))
{
    fileDelegate->setFileMode(QStringLiteral("."), tr("Открыть файл данных"), tr("COMTRADE (*.cfg *.cff)"));
    view->setCellDelegate(stepDelegate.get());
    view->setModel(steps.get());
    view->setAutoScroll(false);
    connect(steps.get(), &StepsModel::edited, this, &StepTable::edited);
    connect(view, &QAbstractItemView::doubleClicked, this, &StepTable::doubleClicked);
    connect(view->header(), &QHeaderView::sectionResized, this, &StepTable::columnResized);
    const auto reportSelection = [this] { emit selectionChanged(view->selectionModel()->hasSelection()); };
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, reportSelection);
    // Steps that come or go change what the selection offers without a change of the selection.
    connect(steps.get(), &QAbstractItemModel::rowsInserted, this, reportSelection);
    connect(steps.get(), &QAbstractItemModel::rowsRemoved, this, reportSelection);
    connect(steps.get(), &QAbstractItemModel::rowsMoved, this, reportSelection);
    connect(steps.get(), &QAbstractItemModel::modelReset, this, reportSelection);
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        const int step = StepsModel::stepOf(current);
        if (!resetting && step >= 0)
            emit currentStepChanged(step);
    });
}

StepTable::~StepTable()
{
    // The view outlives the model it shows: it is told first.
    view->setModel(nullptr);
}

StepColumnWidths& StepTable::columnWidths()
{
    return mWidths;
}

void StepTable::setResultsShortened(bool shortened)
{
    resultsShortened = shortened;
    keepingPlace([this] { steps->setResultsLimit(resultsLimit()); });
}

int StepTable::resultsLimit() const
{
    return resultsShortened ? Workspace::maxVisibleBlockStates() : -1;
}

std::vector<int> StepTable::selectedRows() const
{
    return view->selectedSteps();
}

void StepTable::selectRow(int row)
{
    // The step being played is in view (the table scrolls on its own only where it is told to).
    selectRows({row});
}

void StepTable::selectRows(const std::vector<int>& rows)
{
    view->selectSteps(rows);
}

bool StepTable::takeRecordingChoice(const ComtradeSignal& before)
{
    Test* active = project->activeTest();
    if (!active || active->type() != TestType::Comtrade)
        return false;
    const ComtradeSignal chosen = *active->comtrade();
    *active->comtrade() = before;
    const bool hadResults = active->hasAnyResult();
    steps->setRecording(chosen);
    return hadResults && !active->hasAnyResult();
}

void StepTable::stepStored(int testIndex, int step)
{
    if (testIndex == project->activeTestIndex)
        steps->resultsChanged(step, step);
}

void StepTable::commitEdit()
{
    view->commitOpenEditor();
}

void StepTable::reset()
{
    keepingPlace([this] {
        steps->setResultsLimit(resultsLimit());
        steps->reset();
        const Test* active = project->activeTest();
        const bool recording = active && active->type() == TestType::Comtrade;
        // The recording's file has its chooser; under a step the same column is a current.
        view->setItemDelegateForColumn(StepsModel::RecordingFile, recording ? fileDelegate : nullptr);
        applyColumnWidths();
    });
}

void StepTable::keepingPlace(const std::function<void()>& change)
{
    const QScopedValueRollback<bool> resettingNow(resetting, true);
    Place kept;
    if (steps->rowCount() > 0)
        kept = {shownTest, selectedRows(), view->horizontalScrollBar()->value(), view->verticalScrollBar()->value()};
    change();
    shownTest = project->activeTestIndex;
    // Only the test that was shown before comes back where it was.
    if (kept.test != shownTest || steps->rowCount() == 0)
        return;
    view->doItemsLayout();
    view->selectSteps(kept.rows);
    view->verticalScrollBar()->setValue(kept.vertical);
    // Results make a step taller: the selected steps stay in view all the same.
    view->showSteps(kept.rows);
    view->horizontalScrollBar()->setValue(kept.horizontal);
}

void StepTable::applyColumnWidths()
{
    const int columns = steps->columnCount();
    if (steps->rowCount() == 0)
        return;
    if (columns != StepsModel::kColumnCount) {
        for (int c = 0; c < columns; ++c)
            view->setColumnWidth(c, std::max(contentsWidth(view, c), view->headingWidth(c)));
        return;
    }
    // Widths stored before a column existed are 0: such a column fits its contents.
    const bool known = mWidths.known();
    std::vector<int> widths(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c)
        widths[static_cast<size_t>(c)] = known && mWidths.at(c) > 0 ? mWidths.at(c) : contentsWidth(view, c);
    if (!known)
        widths = StepColumnWidths::firstFillWidths(widths);
    for (int c = 0; c < columns; ++c) {
        int width = widths[static_cast<size_t>(c)];
        if (!known || mWidths.at(c) == 0)
            width = std::max(width, widestTextWidth(view, c));
        view->setColumnWidth(c, width);
    }
    if (!known) {
        for (int c = 0; c < columns; ++c)
            widths[static_cast<size_t>(c)] = view->columnWidth(c);
        mWidths.takeFrom(widths);
    }
}

void StepTable::columnResized(int column, int, int newWidth)
{
    // Only a step's columns are kept; the recording's row fits its contents.
    if (steps->columnCount() == StepsModel::kColumnCount && newWidth >= view->headingWidth(column))
        mWidths.set(column, newWidth);
}

void StepTable::doubleClicked(const QModelIndex& index)
{
    const Test* active = project->activeTest();
    if (!active || active->type() != TestType::Comtrade || index.column() != StepsModel::RecordingFile)
        return;
    const QString fileName = Dialogs::instance().openFileName(view->window(), fileDelegate->fileCaption(),
                                                              fileDelegate->fileDirectory(), fileDelegate->fileFilter());
    if (fileName.isEmpty())
        return;
    steps->setData(index, fileName, Qt::EditRole);
}
