#pragma once

// The window's step table as the window tests read and work it: a row per step (or the
// recording's row), and each step's lines as a small table of their own, over the one view and
// model the window shows.

#include "ui/steps/stepsmodel.h"

#include <QAbstractTableModel>
#include <QModelIndexList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <QFontMetrics>
#include <QItemSelectionModel>
#include <QStyle>

#include "ui/steps/stepsview.h"

#include <deque>
#include <map>
#include <memory>

class QAbstractItemDelegate;
class QHeaderView;
class QScrollBar;
class QWidget;

// One step's lines (0 the fundamental values and parameters, 1 the phases, 2 + k harmonic k)
// as rows, the step table's columns as columns; the number under "№" of line 0 is the step's.
class StepLinesModel : public QAbstractTableModel {
public:
    StepLinesModel(StepsModel* steps, int step);

    QModelIndex sourceIndex(const QModelIndex& index) const;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    StepsModel* steps;
    int step;
};

// Which of a step's lines are selected.
class StepLineSelection {
public:
    StepLineSelection(StepsView* view, const StepLinesModel* lines) : view(view), lines(lines) {}
    bool hasSelection() const;
    void select(const QModelIndex& index, QItemSelectionModel::SelectionFlags command);

private:
    StepsView* view;
    const StepLinesModel* lines;
};

// A step of the view: its lines, where each cell shows, the whole step's place; what is done to
// it is done to the view.
class StepLines {
public:
    StepLines(StepsView* view, int step);

    StepsView* view() const { return mView; }
    QAbstractItemModel* model() const { return const_cast<StepLinesModel*>(&lines); }
    QModelIndex sourceIndex(const QModelIndex& index) const { return lines.sourceIndex(index); }
    // The cell's place in the viewport(), where it shows: a frozen column over the left edge.
    QRect visualRect(const QModelIndex& index) const;
    QWidget* viewport() const;
    // The step's lines together, as the viewport shows them (its left edge scrolled with the
    // columns); the step's top-left corner in `parent`'s coordinates.
    QSize size() const;
    QPoint mapTo(const QWidget* parent, const QPoint& position) const;
    void setCurrentIndex(const QModelIndex& index);
    // The view's current cell as a line of this step; invalid where it is in another step.
    QModelIndex currentIndex() const;
    bool edit(const QModelIndex& index);
    bool isEnabled() const;
    bool hasFocus() const;
    void setFocus();
    StepLineSelection* selectionModel() { return &selection; }
    int rowHeight(int line) const;
    int columnWidth(int column) const;
    QHeaderView* horizontalHeader() const;
    QAbstractItemDelegate* itemDelegate() const;
    QFontMetrics fontMetrics() const;
    QStyle* style() const;
    template <typename T>
    T findChild() const
    {
        return mView->findChild<T>();
    }
    template <typename T>
    QList<T> findChildren() const
    {
        return mView->findChildren<T>();
    }

private:
    QRect stepRect() const;

    StepsView* mView;
    int step;
    StepLinesModel lines;
    StepLineSelection selection;
};

// The steps selected, a row each, whichever of their lines are selected.
class StepSelection {
public:
    explicit StepSelection(StepsView* view) : view(view) {}
    QModelIndexList selectedRows() const;
    bool isRowSelected(int row, const QModelIndex& parent) const;
    bool hasSelection() const;

private:
    StepsView* view;
};

// The step table: its rows are the steps, or the recording's row.
class StepTableProbe {
public:
    explicit StepTableProbe(StepsView* view);

    StepsView* view() const { return mView; }
    StepsModel* model() const;
    // Steps (or the recording's row); 0 without a test that has either.
    int rowCount() const;
    // The columns of the rows shown; 0 without rows.
    int columnCount() const;
    // A row's cell as it reads.
    struct Cell {
        QString shown;
        QString text() const { return shown; }
        const Cell* operator->() const { return this; }
    };
    Cell item(int row, int column) const;
    // Selects the step as a click on its number does, whatever keys are held.
    void selectRow(int row);
    void setCurrentCell(int row, int column);
    void clearSelection();
    StepSelection* selectionModel() { return &selection; }
    void scrollTo(const QModelIndex& index);
    QWidget* viewport() const;
    QScrollBar* horizontalScrollBar() const;
    QScrollBar* verticalScrollBar() const;
    bool hasFocus() const;
    bool isEnabled() const;
    // The step's lines; null for a row that is no step.
    StepLines* step(int row);
    template <typename T>
    T findChild(const QString& name = QString()) const
    {
        return mView->findChild<T>(name);
    }

private:
    StepsView* mView;
    StepSelection selection;
    std::map<int, std::unique_ptr<StepLines>> steps;
};
