#pragma once

#include "ui/steps/stepcolumnwidths.h"

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class CustomItemDelegate;
struct ComtradeSignal;
class StepItemDelegate;
class Project;
class QModelIndex;
class StepsModel;
class StepsView;

// Shows the active test in the window's step view through one StepsModel: which results show,
// which steps are selected and where the user was, the column widths kept between starts, the
// COMTRADE file chooser, and which changes of the model are edits.
class StepTable : public QObject {
    Q_OBJECT

public:
    // The view is the window's; the project is read through its active test.
    StepTable(StepsView* view, Project* project, QObject* parent = nullptr);
    ~StepTable() override;

    // Every edit of the step table goes through this model.
    StepsModel* model() const { return steps.get(); }
    // The active test, or its steps, were replaced from outside (another active test, undo, a
    // project read, a run's end): the view shows it again; the same test keeps its selected step
    // and scroll position.
    void reset();
    // An editor still open stores what it holds, before the active test changes under it.
    void commitEdit();

    // Results shortened to the "MaxVisibleBlockStates" preference, or all shown.
    void setResultsShortened(bool shortened);
    StepColumnWidths& columnWidths();

    // The rows of the selected steps, ascending, each once.
    std::vector<int> selectedRows() const;
    void selectRow(int row);
    // Selects these rows (ascending) and brings them into view, the columns staying where they are.
    void selectRows(const std::vector<int>& rows);
    // The channel dialog wrote its choice into the active recording as it was used (the file and
    // the channels it had are `before`): the test is put back and the choice goes in through the
    // model. True when results that played through other channels went.
    bool takeRecordingChoice(const ComtradeSignal& before);
    // A run stored the records of a step of the test at testIndex: they show beside its number.
    void stepStored(int testIndex, int step);

signals:
    // A value of the active test was changed in the table.
    void edited();
    void selectionChanged(bool hasSelection);
    // The user (or a run's progress) moved to the step of this row.
    void currentStepChanged(int row);

private:
    int resultsLimit() const;
    // Does what changes the shown test; the same test keeps its selected step and scroll position.
    void keepingPlace(const std::function<void()>& change);
    void applyColumnWidths();
    void columnResized(int column, int oldWidth, int newWidth);
    void doubleClicked(const QModelIndex& index);

    // Where the user was in the table: a rebuild of the same test keeps the selected step and
    // the scroll position.
    struct Place {
        int test = -1;
        std::vector<int> rows;
        int horizontal = 0;
        int vertical = 0;
    };

    StepsView* view;
    Project* project;
    std::unique_ptr<StepsModel> steps;
    std::unique_ptr<StepItemDelegate> stepDelegate;
    // The recording's file cell opens a file dialog instead of an editor.
    CustomItemDelegate* fileDelegate;
    StepColumnWidths mWidths;
    // The active test's index when the view was last reset.
    int shownTest = -1;
    bool resultsShortened = false;
    bool resetting = false;
};
