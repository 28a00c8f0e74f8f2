#pragma once

#include "ui/steps/stepcolumnwidths.h"
#include "ui/steps/stepheader.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <vector>

class CustomItemDelegate;
class ManualModelItemDelegate;
class Project;
class QModelIndex;
class QTableView;
class QTableWidget;
class QTableWidgetItem;
struct ManualStep;

// Decides how the active test shows in the step table, which results and selection show, and what is an edit.
class StepTable : public QObject {
    Q_OBJECT

public:
    // The table is the window's; the project is read through its active test.
    StepTable(QTableWidget* table, Project* project, QObject* parent = nullptr);
    ~StepTable() override;

    // Rebuilds the table from the active test; callers clear it first (a COMTRADE test clears
    // it itself).
    void fill();
    // Empties the table. The views point into the active test's steps: the table is cleared
    // before the steps move or go.
    void clear();

    // Results shortened to the "MaxVisibleBlockStates" preference, or all shown.
    void setResultsShortened(bool shortened);
    StepColumnWidths& columnWidths() { return mWidths; }

    // The rows of the selected steps, ascending, each once.
    std::vector<int> selectedRows() const;
    void selectRow(int row);
    // Selects these rows (ascending) and brings them into view, the columns staying where they are.
    void selectRows(const std::vector<int>& rows);
    // The text of the COMTRADE row's file cell; empty without one.
    QString comtradeFileText() const;

signals:
    // A value of the active test was changed in the table.
    void edited();
    // A step's row count changed: the table has to be rebuilt by whoever shows the active test.
    void stepRowsChanged();
    void selectionChanged(bool hasSelection);
    // The user (or a run's progress) moved to the step of this row.
    void currentStepChanged(int row);

private:
    int resultsLimit() const;
    // Selects these rows alone, whatever keys are held; false when there is none of them.
    bool select(const std::vector<int>& rows);
    QTableView* makeStepView(int stepIndex, ManualStep* step, bool finished, bool interruptedHere);
    QTableView* stepView(int row) const;
    void fillManual();
    void fillComtradeRow();
    // The COMTRADE row's result cells, from the active test.
    void showComtradeResults();
    void applyColumnWidths();
    void clearViewSelections(int exceptRow);
    // Enter in the last row of step `row` goes on in the first row of the next step.
    void enterStepBelow(int row, int column);
    void modelEdited(bool needRedraw);
    void columnResized(int column, int oldWidth, int newWidth);
    void itemChanged(QTableWidgetItem* item);
    void tableSelectionChanged();
    void currentCellChanged(int currentRow);
    void doubleClicked(const QModelIndex& index);

    // Where the user was in the table: a rebuild of the same test (after a run, an edit, a
    // switch of the results shown) keeps the selected step and the scroll position.
    struct Place {
        int test = -1;
        int row = -1;
        int horizontal = 0;
        int vertical = 0;
    };
    void keepPlace();
    void restorePlace();

    QTableWidget* table;
    Project* project;
    StepHeader headings;
    Place kept;
    // The active test's index when the table was last filled.
    int shownTest = -1;
    std::unique_ptr<ManualModelItemDelegate> stepDelegate;
    CustomItemDelegate* plainDelegate;
    CustomItemDelegate* fileDelegate;
    QStringList comtradeHeaderLabels;
    StepColumnWidths mWidths;
    bool resultsShortened = false;
    // The COMTRADE row is being filled: its item changes are not edits.
    bool fillingComtradeRow = false;
    bool rebuilding = false;
};
