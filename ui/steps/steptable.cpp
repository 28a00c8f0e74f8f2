#include "ui/steps/steptable.h"

#include "model/project.h"
#include "storage/workspace.h"
#include "ui/entry/customitemdelegate.h"
#include "ui/dialogs/dialogs.h"
#include "ui/steps/manualmodel.h"
#include "ui/steps/manualmodelitemdelegate.h"
#include "ui/run/resultstext.h"
#include "ui/steps/stepview.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QScopedValueRollback>
#include <QTableView>
#include <QTableWidget>
#include <QTableWidgetItem>

#include <algorithm>

namespace {

const char* const kStepViewStyleSheet = "QTableView {margin: 2px; border: 0px;}";

QTableWidgetItem* readOnlyItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

// The assessment's columns and the contact's states show different texts in different steps and
// after every run: each is as wide as the widest text it can show, so that every step reads it
// whole.
int widestTextWidth(const QTableView* view, int column)
{
    const QString text = ManualModel::widestText(column);
    if (text.isEmpty())
        return 0;
    const int margin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    return view->fontMetrics().horizontalAdvance(text) + 2 * margin;
}

std::vector<int> widthsOf(const QTableView* view)
{
    std::vector<int> widths;
    for (int c = 0; c < view->model()->columnCount(); ++c)
        widths.push_back(view->columnWidth(c));
    return widths;
}

} // namespace

StepTable::StepTable(QTableWidget* stepTable, Project* openProject, QObject* parent)
    : QObject(parent),
      table(stepTable),
      project(openProject),
      headings(stepTable),
      stepDelegate(std::make_unique<ManualModelItemDelegate>()),
      plainDelegate(new CustomItemDelegate(stepTable)),
      fileDelegate(new CustomItemDelegate(stepTable))
{
    comtradeHeaderLabels << tr("№") << tr("Файл") << tr("Время (с)") << tr("БК");
    fileDelegate->setFileMode(QStringLiteral("."), tr("Открыть файл данных"), tr("COMTRADE (*.cfg *.cff)"));

    table->verticalHeader()->hide();
    table->horizontalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setAlternatingRowColors(true);
    table->setAutoScroll(false);
    connect(table, &QTableWidget::doubleClicked, this, &StepTable::doubleClicked);
    connect(table, &QTableWidget::currentCellChanged, this, [this](int row) { currentCellChanged(row); });
    connect(table, &QTableWidget::itemChanged, this, &StepTable::itemChanged);
    connect(table, &QTableWidget::itemSelectionChanged, this, &StepTable::tableSelectionChanged);
    connect(&headings, &StepHeader::columnResized, this, &StepTable::columnResized);
}

StepTable::~StepTable() = default;

void StepTable::setResultsShortened(bool shortened)
{
    resultsShortened = shortened;
    clear();
    fill();
}

int StepTable::resultsLimit() const
{
    return resultsShortened ? Workspace::maxVisibleBlockStates() : -1;
}

std::vector<int> StepTable::selectedRows() const
{
    std::vector<int> rows;
    for (const QModelIndex& index : table->selectionModel()->selectedIndexes())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void StepTable::selectRow(int row)
{
    // The step being played is in view (the table scrolls on its own only where it is told to).
    selectRows({row});
}

bool StepTable::select(const std::vector<int>& rows)
{
    // Rows are selected as such, never through the table's own selectRow, which reads the keys
    // held at that moment: with Ctrl still down after Ctrl+G, the steps played would pile up in
    // the selection instead of following each other.
    const int count = table->rowCount();
    QItemSelection selection;
    for (int row : rows) {
        if (row >= 0 && row < count)
            selection.select(table->model()->index(row, 0), table->model()->index(row, 0));
    }
    if (selection.isEmpty())
        return false;
    table->selectionModel()->setCurrentIndex(selection.first().topLeft(), QItemSelectionModel::NoUpdate);
    table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return true;
}

void StepTable::selectRows(const std::vector<int>& rows)
{
    if (!select(rows))
        return;
    // The columns stay where the user scrolled them.
    const int horizontal = table->horizontalScrollBar()->value();
    table->scrollTo(table->model()->index(rows.back(), 0));
    table->scrollTo(table->model()->index(rows.front(), 0));
    table->horizontalScrollBar()->setValue(horizontal);
}

QString StepTable::comtradeFileText() const
{
    const QTableWidgetItem* fileCell = table->item(0, 1);
    return fileCell ? fileCell->text() : QString();
}

QTableView* StepTable::stepView(int row) const
{
    return qobject_cast<QTableView*>(table->cellWidget(row, 0));
}

QTableView* StepTable::makeStepView(int stepIndex, ManualStep* step, bool finished, bool interruptedHere)
{
    auto* view = new StepView;
    // Everything that changes how the view measures itself comes before its model: a model
    // set first is measured once more for every setting made after it.
    view->verticalHeader()->hide();
    // The table's own headings stay above every step.
    view->horizontalHeader()->hide();
    view->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->horizontalHeader()->setHighlightSections(false);
    view->setItemDelegate(stepDelegate.get());
    view->setStyleSheet(QString::fromLatin1(kStepViewStyleSheet));
    auto* model = new ManualModel(stepIndex, step, resultsLimit(), finished, interruptedHere);
    model->setParent(view);
    view->setModel(model);
    StepHeader::arrangeColumns(view->horizontalHeader());
    view->resizeRowsToContents();
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this, [this, stepIndex] {
        if (!rebuilding)
            emit currentStepChanged(stepIndex);
    });
    return view;
}

void StepTable::fill()
{
    Test* active = project->activeTest();
    if (!active)
        return;
    const QScopedValueRollback<bool> rebuildingNow(rebuilding, true);
    if (active->type() == TestType::Comtrade) {
        headings.hide();
        table->horizontalHeader()->show();
        clear();
        fillComtradeRow();
    } else if (active->type() == TestType::Manual) {
        fillManual();
    }
    restorePlace();
    shownTest = project->activeTestIndex;
}

void StepTable::keepPlace()
{
    if (table->rowCount() == 0)
        return;
    const std::vector<int> rows = selectedRows();
    kept = {shownTest, rows.empty() ? -1 : rows.front(), table->horizontalScrollBar()->value(),
            table->verticalScrollBar()->value()};
}

void StepTable::restorePlace()
{
    // Only the test that was shown before the rebuild comes back where it was.
    if (kept.test != project->activeTestIndex || table->rowCount() == 0)
        return;
    table->doItemsLayout();
    select({kept.row});
    table->verticalScrollBar()->setValue(kept.vertical);
    // Results make a step taller: the selected step stays in view all the same.
    if (kept.row >= 0 && kept.row < table->rowCount())
        table->scrollTo(table->model()->index(kept.row, 0));
    table->horizontalScrollBar()->setValue(kept.horizontal);
}

void StepTable::fillManual()
{
    Test* active = project->activeTest();
    table->horizontalHeader()->hide();
    table->insertColumn(0);
    const int count = active->stepCount();
    for (int i = 0; i < count; ++i) {
        const auto index = static_cast<quint16>(i);
        QTableView* view = makeStepView(i, active->step(index), active->stepFinished(index),
                                        active->interrupted && active->interruptedStep == i);
        table->insertRow(i);
        table->setCellWidget(i, 0, view);
        connect(static_cast<StepView*>(view), &StepView::leftBelow, this,
                [this, i](int column) { enterStepBelow(i, column); });
        connect(static_cast<ManualModel*>(view->model()), &ManualModel::editCompleted, this, &StepTable::modelEdited);
    }
    if (table->rowCount() == 0)
        return;
    applyColumnWidths();
    // The container is fitted to the views once, when they have their final widths: fitting
    // it after every inserted row would measure every view again for each step.
    table->resizeColumnsToContents();
    table->resizeRowsToContents();
    headings.showOver(stepView(0));
}

void StepTable::applyColumnWidths()
{
    const bool known = mWidths.known();
    for (int row = 0; row < table->rowCount(); ++row) {
        QTableView* view = stepView(row);
        if (known) {
            // Widths stored before a column existed are 0: such a column fits its contents.
            for (int c = 0; c < ManualModel::kColumnCount; ++c) {
                if (mWidths.at(c) > 0) {
                    view->setColumnWidth(c, mWidths.at(c));
                    continue;
                }
                view->resizeColumnToContents(c);
                view->setColumnWidth(c, std::max(view->columnWidth(c), widestTextWidth(view, c)));
            }
            continue;
        }
        // Until the next rebuild each view keeps the contents widths of its own narrow
        // columns; the widths stored are those of the last view.
        view->resizeColumnsToContents();
        const std::vector<int> widths = StepColumnWidths::firstFillWidths(widthsOf(view));
        for (int c = 0; c < ManualModel::kColumnCount; ++c)
            view->setColumnWidth(c, std::max(widths[static_cast<size_t>(c)], widestTextWidth(view, c)));
        mWidths.takeFrom(widthsOf(view));
    }
}

void StepTable::clear()
{
    // Hiding a view commits an open editor, whose model then reports the edit; that must not
    // start another rebuild in the middle of this one.
    const QScopedValueRollback<bool> rebuildingNow(rebuilding, true);
    keepPlace();
    if (table->rowCount() > 0) {
        if (const QTableView* first = stepView(0)) {
            std::vector<int> sections;
            for (int c = 0; c < first->model()->columnCount(); ++c)
                sections.push_back(first->horizontalHeader()->sectionSize(c));
            mWidths.takeFrom(sections);
        }
    }
    while (table->rowCount() > 0) {
        const int row = table->rowCount() - 1;
        // Clearing may start inside a model's own signal: its view (and so the model) is only
        // detached here, and goes when control is back in the event loop.
        if (QTableView* view = stepView(row)) {
            view->hide();
            disconnect(view->horizontalHeader(), nullptr, this, nullptr);
            table->removeCellWidget(row, 0);
        }
        table->removeRow(row);
    }
    while (table->columnCount() > 0)
        table->removeColumn(table->columnCount() - 1);
    headings.hide();
}

void StepTable::fillComtradeRow()
{
    for (int column = 0; column < comtradeHeaderLabels.size(); ++column)
        table->insertColumn(column);
    table->setHorizontalHeaderLabels(comtradeHeaderLabels);
    table->setItemDelegateForColumn(0, plainDelegate);
    table->setItemDelegateForColumn(1, fileDelegate);
    table->setItemDelegateForColumn(2, plainDelegate);
    table->setItemDelegateForColumn(3, plainDelegate);
    table->insertRow(0);

    {
        const QScopedValueRollback<bool> filling(fillingComtradeRow, true);
        table->setItem(0, 0, readOnlyItem(QStringLiteral("1")));
        table->setItem(0, 1, new QTableWidgetItem(QString::fromUtf8(project->activeTest()->comtrade()->fileName)));
        showComtradeResults();
    }
    table->resizeColumnsToContents();
    table->resizeRowsToContents();
}

void StepTable::showComtradeResults()
{
    const QScopedValueRollback<bool> filling(fillingComtradeRow, true);
    const Test& test = *project->activeTest();
    const ComtradeSignal& signal = *test.comtrade();
    const ResultsText results = resultsText(signal.blockStates, signal.blockStatesCount, resultsLimit(),
                                            test.interrupted && test.interruptedStep == 0);
    table->setItem(0, 2, readOnlyItem(results.times));
    table->setItem(0, 3, readOnlyItem(results.states));
}

void StepTable::columnResized(int column, int, int newWidth)
{
    if (!mWidths.set(column, newWidth))
        return;
    // While the table is filled every view gets its widths of its own, and the container is
    // fitted at the end.
    if (rebuilding)
        return;
    for (int row = 0; row < table->rowCount(); ++row) {
        if (QTableView* view = stepView(row))
            view->setColumnWidth(column, newWidth);
    }
    table->resizeColumnsToContents();
}

void StepTable::modelEdited(bool needRedraw)
{
    emit edited();
    // An edit committed while the table is being rebuilt shows in that rebuild.
    if (!needRedraw || rebuilding)
        return;
    const std::vector<int> rows = selectedRows();
    const int row = rows.empty() ? -1 : rows.front();
    emit stepRowsChanged();
    select({row});
}

void StepTable::enterStepBelow(int row, int column)
{
    QTableView* below = stepView(row + 1);
    if (!below)
        return;
    select({row + 1});
    below->setFocus();
    below->setCurrentIndex(below->model()->index(0, column));
}

void StepTable::clearViewSelections(int exceptRow)
{
    for (int row = 0; row < table->rowCount(); ++row) {
        QTableView* view = stepView(row);
        if (row != exceptRow && view && view->selectionModel()->hasSelection())
            view->clearSelection();
    }
}

void StepTable::tableSelectionChanged()
{
    const bool hasSelection = table->selectionModel()->hasSelection();
    emit selectionChanged(hasSelection);
    if (!hasSelection)
        clearViewSelections(-1);
}

void StepTable::currentCellChanged(int currentRow)
{
    // Only the user's moves count: a rebuild that removes the current row must not pull the
    // focus away from where the user is (the name field renames its test when it loses it).
    if (rebuilding)
        return;
    // A click into a step's table keeps the focus there, so that typing edits the cell.
    const QWidget* focus = QApplication::focusWidget();
    const QTableView* current = stepView(currentRow);
    if (!focus || !current || (focus != current && !current->isAncestorOf(focus)))
        table->setFocus();
    clearViewSelections(currentRow);
    if (currentRow >= 0)
        emit currentStepChanged(currentRow);
}

void StepTable::doubleClicked(const QModelIndex& index)
{
    const Test* active = project->activeTest();
    if (!active || active->type() != TestType::Comtrade || index.column() != 1)
        return;
    const QString fileName = Dialogs::instance().openFileName(table->window(), fileDelegate->fileCaption(),
                                                              fileDelegate->fileDirectory(), fileDelegate->fileFilter());
    if (fileName.isEmpty())
        return;
    table->model()->setData(index, fileName, Qt::EditRole);
}

void StepTable::itemChanged(QTableWidgetItem* item)
{
    if (fillingComtradeRow)
        return;
    Test* active = project->activeTest();
    if (!active)
        return;
    if (active->type() == TestType::Comtrade && item->column() == 1) {
        ComtradeSignal& signal = *active->comtrade();
        const QByteArray fileName = item->text().toUtf8();
        const bool otherRecording = fileName != signal.fileName;
        signal.fileName = fileName;
        // Results of another recording do not belong to this one.
        if (otherRecording && signal.blockStatesCount != 0) {
            signal.blockStatesCount = 0;
            showComtradeResults();
        }
    }
    emit edited();
    table->resizeColumnsToContents();
}
