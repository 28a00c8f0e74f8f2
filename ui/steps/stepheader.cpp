/*
 * Keeps a second header view as a child of the table's own horizontal header and lines it up with
 * the steps below. showOver() takes the column widths and the cell inset from one step's view and
 * fits the headings into the table's header. From then on align() follows the horizontal scroll
 * bar and the resizing of that header until hide() clears `shown`.
 */
#include "ui/steps/stepheader.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>

StepHeader::StepHeader(QTableWidget* stepTable, QObject* parent)
    : QObject(parent),
      table(stepTable),
      headings(0, &headingsStep, kMaxBlockStates),
      header(new QHeaderView(Qt::Horizontal, stepTable->horizontalHeader()))
{
    header->setObjectName(QStringLiteral("stepHeader"));
    header->setModel(&headings);
    header->setHighlightSections(false);
    header->setSectionsClickable(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    arrangeColumns(header);
    header->hide();
    connect(header, &QHeaderView::sectionResized, this, &StepHeader::columnResized);
    connect(table->horizontalScrollBar(), &QScrollBar::valueChanged, this, &StepHeader::align);
    table->horizontalHeader()->installEventFilter(this);
}

void StepHeader::arrangeColumns(QHeaderView* columns)
{
    // Whether the step ends on its expected change is read beside that change.
    int visual = ManualModel::ColumnNumber + 1;
    // Places are filled from left to right, so each move leaves those already filled alone.
    for (int column : {ManualModel::ColumnTimes, ManualModel::ColumnStates, ManualModel::ColumnExpectedChange,
                       ManualModel::ColumnEndOnContact, ManualModel::ColumnTriggerDelay, ManualModel::ColumnExpectedTime,
                       ManualModel::ColumnTolerance, ManualModel::ColumnTolerancePercent, ManualModel::ColumnVerdict})
        columns->moveSection(columns->visualIndex(column), visual++);
}

void StepHeader::showOver(const QTableView* step)
{
    for (int column = 0; column < headings.columnCount(); ++column)
        header->resizeSection(column, step->columnWidth(column));
    cellsLeft = step->contentsRect().left();
    QHeaderView* room = table->horizontalHeader();
    room->setFixedHeight(header->sizeHint().height());
    room->show();
    shown = true;
    header->setGeometry(room->rect());
    header->show();
    align();
}

void StepHeader::hide()
{
    if (!shown)
        return;
    shown = false;
    header->hide();
    QHeaderView* room = table->horizontalHeader();
    room->hide();
    // showOver() fixed both bounds of the height; unless both are released, the header keeps that
    // height when it is shown again.
    room->setMinimumHeight(0);
    room->setMaximumHeight(QWIDGETSIZE_MAX);
}

// With the column at 0 and cells 1 pixel in, the offset is -1 and the first heading starts at x =
// 1; scrolled by 50 pixels, it is 49.
void StepHeader::align()
{
    if (!shown || table->columnCount() == 0)
        return;
    // A step's view starts where the table's only column does, its cells a frame further in.
    header->setOffset(-(table->columnViewportPosition(0) + cellsLeft));
}

bool StepHeader::eventFilter(QObject* watched, QEvent* event)
{
    if (shown && watched == table->horizontalHeader() && event->type() == QEvent::Resize) {
        header->setGeometry(table->horizontalHeader()->rect());
        align();
    }
    return QObject::eventFilter(watched, event);
}
