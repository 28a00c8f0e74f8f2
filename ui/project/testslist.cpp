#include "ui/project/testslist.h"

#include "model/project.h"
#include "model/stepend.h"
#include "model/testverdict.h"
#include "ui/steps/stepedits.h"
#include "ui/steps/steptable.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QTableWidget>
#include <QTableWidgetItem>

namespace {

constexpr int kModeColumn = 2;
constexpr int kSignalColumn = 3;
constexpr int kResultsColumn = 4;
constexpr int kModeColumnWidth = 250;
// Above and below a row's one line of text: the style's default rows are as high as two lines,
// and at 1366 × 768 left the list room for four tests.
constexpr int kRowPadding = 8;

} // namespace

TestsList::Actions TestsList::actionsFor(const Test* test)
{
    Actions actions;
    if (!test)
        return actions;
    actions.stepManualAdd = test->type() == TestType::Manual || test->type() == TestType::None;
    actions.stepCopyRemove = test->type() == TestType::Manual && test->stepCount() > 0;
    actions.comtradeAdd = test->type() == TestType::None;
    actions.comtradeEdit = test->type() == TestType::Comtrade;
    return actions;
}

QStringList TestsList::rowTexts(const Test& test, int row)
{
    QString mode;
    switch (test.type()) {
    case TestType::Manual: mode = tr("Заданная вручную последовательность"); break;
    case TestType::Comtrade: mode = tr("Сигналы из comtrade файла"); break;
    case TestType::Search: mode = tr("Поиск уставки"); break;
    case TestType::TimeCharacteristic: mode = tr("Времятоковая характеристика"); break;
    case TestType::None: mode = tr("Не задан"); break;
    }
    return {QString::number(row + 1), QString::fromUtf8(test.name), mode,
            test.hasSignal() ? QStringLiteral("+") : QStringLiteral("-"), TestVerdict::of(test).text()};
}

QString TestsList::resultsToolTip(const Test& test)
{
    if (const PickupSearch* search = test.search())
        return SearchVerdict::summary(*search);
    if (const TimeCharacteristic* timed = test.timeCharacteristic())
        return TimeCharacteristicVerdict::summary(*timed);
    QStringList lines;
    for (quint16 i = 0; i < test.stepCount(); ++i) {
        const StepEnd end = StepEnd::of(test, i);
        if (end.known())
            lines << tr("Шаг %1: конец %2 через %3 с").arg(i + 1).arg(end.text(), end.secondsText());
    }
    return lines.join(QLatin1Char('\n'));
}

int TestsList::activeRowAfterRefill(int remembered, int count)
{
    if (remembered >= 0 && remembered < count)
        return remembered;
    if (remembered != 0 && remembered == count)
        return remembered - 1;
    return -1;
}

TestsList::TestsList(QTableWidget* testsList, QLineEdit* activeName, Project* openProject, StepTable* stepTable,
                     QObject* parent)
    : QObject(parent), list(testsList), nameField(activeName), project(openProject), steps(stepTable)
{
    const QStringList labels = {tr(" № "), tr("Наименование теста"), tr("Режим"), tr("Таблица тестирования"),
                                tr("Результаты тестирования")};
    list->setColumnCount(labels.size());
    list->setHorizontalHeaderLabels(labels);
    list->resizeColumnsToContents();
    list->verticalHeader()->hide();
    const int rowHeight = list->fontMetrics().height() + kRowPadding;
    list->verticalHeader()->setMinimumSectionSize(rowHeight);
    list->verticalHeader()->setDefaultSectionSize(rowHeight);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setAlternatingRowColors(true);
    list->horizontalHeader()->setSectionsClickable(false);
    list->setColumnWidth(kModeColumn, kModeColumnWidth);
    nameField->setEnabled(false);

    connect(list, &QTableWidget::itemSelectionChanged, this, &TestsList::processSelection);
    connect(nameField, &QLineEdit::editingFinished, this, &TestsList::renameActiveTest);
    // Edits of values are no structural change, so the list is not rebuilt for them; the
    // "Таблица тестирования" cell of the active test still follows what was typed, and its
    // results cell the verdicts of an edited assessment and the results an edit removed.
    connect(steps, &StepTable::edited, this, &TestsList::refreshActiveCells);
}

void TestsList::fillRow(int row)
{
    const QStringList texts = rowTexts(project->tests[static_cast<size_t>(row)], row);
    for (int column = 0; column < texts.size(); ++column) {
        auto* item = new QTableWidgetItem(texts.at(column));
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        if (column != 1)
            item->setTextAlignment(Qt::AlignCenter);
        if (column == kResultsColumn)
            item->setToolTip(resultsToolTip(project->tests[static_cast<size_t>(row)]));
        list->setItem(row, column, item);
    }
    // The mode column is 250 pixels wide, or as wide as its text needs where the font is wider.
    const QAbstractItemView* view = list;
    if (view->sizeHintForColumn(kModeColumn) > list->columnWidth(kModeColumn))
        list->setColumnWidth(kModeColumn, view->sizeHintForColumn(kModeColumn));
}

void TestsList::refill()
{
    const int count = static_cast<int>(project->tests.size());
    const int row = activeRowAfterRefill(project->activeTestIndex, count);
    list->setRowCount(0);
    for (int r = 0; r < count; ++r) {
        list->insertRow(r);
        fillRow(r);
    }
    // Names are read whole; the column was sized when the list was still empty.
    list->resizeColumnToContents(1);
    emit refilled();
    if (count == 0) {
        project->activeTestIndex = -1;
        steps->reset();
        nameField->clear();
        nameField->setEnabled(false);
    }
    if (row < 0)
        return;
    project->activeTestIndex = row;
    list->selectRow(row);
    nameField->setText(QString::fromUtf8(project->tests[static_cast<size_t>(row)].name));
    nameField->setEnabled(true);
}

int TestsList::selectedRow() const
{
    const QModelIndexList selected = list->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void TestsList::showActiveTest()
{
    nameField->clear();
    if (const Test* active = project->activeTest())
        nameField->setText(QString::fromUtf8(active->name));
    steps->reset();
}

void TestsList::processSelection()
{
    const int row = selectedRow();
    if (row < 0 || row >= static_cast<int>(project->tests.size()))
        return;
    // What is being typed belongs to the test shown so far.
    steps->commitEdit();
    if (row != project->activeTestIndex)
        listChanged = true;
    project->activeTestIndex = row;
    nameField->setEnabled(true);
    showActiveTest();
    // Never cleared here: an edit that changed the row count, a results reset or the end of a
    // run has just marked the project.
    if (listChanged)
        emit modified();
    emit testSelected();
}

QByteArray TestsList::newTestName() const
{
    const QString prefix = tr("Новый тест");
    return QStringLiteral("%1 %2").arg(prefix).arg(project->nextTestNumber(prefix + QLatin1Char(' '))).toUtf8();
}

void TestsList::appendLastRow()
{
    const int row = list->rowCount();
    list->insertRow(row);
    fillRow(row);
    list->selectRow(row);
    listChanged = true;
    emit modified();
}

void TestsList::addTest()
{
    project->tests.emplace_back(newTestName());
    appendLastRow();
}

void TestsList::copySelectedTest()
{
    const int source = selectedRow();
    if (source < 0 || source >= static_cast<int>(project->tests.size()))
        return;
    Test copy = project->tests[static_cast<size_t>(source)];
    // The copy keeps the results, but a run of the original is not a run of the copy.
    copy.becomeNewTest();
    project->tests.push_back(std::move(copy));
    // Named with the copy already in the list, so the copied test's number counts as taken.
    project->tests.back().name = newTestName();
    appendLastRow();
}

const Test* TestsList::selectedTest() const
{
    const int row = selectedRow();
    if (row < 0 || row >= static_cast<int>(project->tests.size()))
        return nullptr;
    return &project->tests[static_cast<size_t>(row)];
}

void TestsList::removeSelectedTest()
{
    const int row = selectedRow();
    if (row < 0 || row >= static_cast<int>(project->tests.size()))
        return;
    steps->commitEdit();
    project->tests.erase(project->tests.begin() + row);
    refill();
    listChanged = true;
    emit modified();
}

void TestsList::removeAllTests()
{
    steps->commitEdit();
    project->tests.clear();
    refill();
    listChanged = true;
    emit modified();
}

void TestsList::renameActiveTest()
{
    // Refilling the list moves the focus, and the field reports the loss of its focus as one
    // more finished edit.
    if (renaming)
        return;
    const QScopedValueRollback<bool> renamingNow(renaming, true);
    Test* active = project->activeTest();
    if (!active)
        return;
    active->name = nameField->text().toUtf8();
    listChanged = true;
    refill();
}

void TestsList::clearActiveTest()
{
    Test* active = project->activeTest();
    if (!active)
        return;
    steps->commitEdit();
    if (active->type() == TestType::Manual)
        active->clearManual();
    else if (active->type() == TestType::Comtrade)
        active->clearComtrade();
    else
        active->clearSearch();
    refill();
    emit modified();
}

void TestsList::resetResults(int testIndex)
{
    emit modified();
    if (testIndex < 0 || testIndex >= static_cast<int>(project->tests.size()))
        return;
    project->tests[static_cast<size_t>(testIndex)].resetResults();
    // The list's results column follows at once, not only at the next refill.
    fillRow(testIndex);
    processSelection();
}

void TestsList::addTestIfNone()
{
    if (project->tests.empty())
        addTest();
}

void TestsList::followStepEdits(const StepEdits* edits)
{
    connect(edits, &StepEdits::kindChanged, this, &TestsList::refill);
    connect(edits, &StepEdits::signalAdded, this, &TestsList::processSelection);
    connect(edits, &StepEdits::stepsChanged, this, &TestsList::refreshActiveCells);
    connect(edits, &StepEdits::modified, this, &TestsList::modified);
}

void TestsList::refreshActiveCells()
{
    const Test* active = project->activeTest();
    if (!active)
        return;
    const QStringList texts = rowTexts(*active, project->activeTestIndex);
    for (int column : {kSignalColumn, kResultsColumn}) {
        if (QTableWidgetItem* cell = list->item(project->activeTestIndex, column))
            cell->setText(texts.at(column));
    }
    if (QTableWidgetItem* results = list->item(project->activeTestIndex, kResultsColumn))
        results->setToolTip(resultsToolTip(*active));
}
