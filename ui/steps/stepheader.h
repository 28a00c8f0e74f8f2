#pragma once

#include "model/project.h"
#include "ui/steps/manualmodel.h"

#include <QObject>

class QHeaderView;
class QTableView;
class QTableWidget;

// The column headings of the step table. The table shows each step as a view of its own, and a
// heading in the first of them would scroll away with it; these stay at the top of the table
// while the steps scroll under them, and move sideways with the steps' columns. They lie over
// the table's own header, which keeps their room.
class StepHeader : public QObject {
    Q_OBJECT

public:
    explicit StepHeader(QTableWidget* table, QObject* parent = nullptr);

    // The order every step shows its columns in: the results and the assessment beside the step's
    // number, before the signal columns, so that they stay in view while the values are read.
    static void arrangeColumns(QHeaderView* header);

    // The headings over the steps, with the widths of this step's columns; hiding them hides the
    // table's own header too, which a recording's row shows again.
    void showOver(const QTableView* step);
    void hide();
    QHeaderView* view() const { return header; }

signals:
    // The user dragged a column's edge.
    void columnResized(int column, int oldWidth, int newWidth);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void align();

    QTableWidget* table;
    // Only the headings of its model are read.
    ManualStep headingsStep;
    ManualModel headings;
    QHeaderView* header;
    // Where a step's cells start within its view.
    int cellsLeft = 0;
    bool shown = false;
};
