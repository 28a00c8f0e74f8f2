#pragma once

#include <QTableView>

// The table of one step, edited as a spreadsheet is: typing on a cell starts editing it with
// what was typed, Enter stores and moves down, Tab stores and moves right.
class StepView : public QTableView {
    Q_OBJECT

public:
    explicit StepView(QWidget* parent = nullptr);

signals:
    // Enter was pressed in the step's last row: the next step's first row is below.
    void leftBelow(int column);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
};
