#pragma once

#include <QStyledItemDelegate>
#include <QTreeView>

#include <vector>

class StepsModel;

// The steps of the active test in one view with one header (StepsModel: a step's row with its
// lines under it, always unfolded). The step's number and its results are shown first and stay
// where they are while the other columns scroll sideways under them: a second
// view over the same model and selection lies over the left edge and shows only those columns,
// with the widths, the scroll position and the unfolded steps of the view below. The assessment
// follows them, then the signal columns; both scroll. No heading is
// ever narrower than its text; each has its text on one line as its tool tip.
class StepsView : public QTreeView {
    Q_OBJECT

public:
    explicit StepsView(QWidget* parent = nullptr);
    ~StepsView() override;

    void setModel(QAbstractItemModel* model) override;
    // The delegate of the cells in both views; "№" keeps its own.
    void setCellDelegate(QAbstractItemDelegate* delegate);
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    // The steps selected, ascending, each once, whichever of their lines are.
    std::vector<int> selectedSteps() const;
    // Selects these steps alone, every line of each, whatever keys are held, and brings them
    // into view with the columns staying where they are; false when there is none of them.
    bool selectSteps(const std::vector<int>& steps);
    // Brings these steps (ascending) into view with all their lines, as far as they fit, the
    // columns staying where they are.
    void showSteps(const std::vector<int>& steps);
    // An editor still open stores what it holds (or keeps nothing it refuses) and closes, as when
    // the test it edits is about to go from the view.
    void commitOpenEditor();
    // The view over the left edge.
    QTreeView* frozenView() const { return frozen; }
    // The columns that stay in view, in the order they show, the step's number first.
    static const std::vector<int>& frozenColumns();
    // The columns shown first, in their order: the frozen ones, then the assessment.
    static const std::vector<int>& leadingColumns();
    // The text a cell shows: the row's number under "№" of a step's row, the model's text elsewhere.
    static QString shownText(const QModelIndex& index);
    // A key that types into a cell, which starts editing it with the key's text.
    static bool isTyping(const QKeyEvent* event);
    // The narrowest a column may be: its heading read whole.
    int headingWidth(int column) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void resizeEvent(QResizeEvent* event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void updateGeometries() override;

private:
    void arrangeColumns(QTreeView* view) const;
    void sectionResized(int column, int oldWidth, int newWidth);
    void unfold(const QModelIndex& parent, int first, int last);
    void unfoldAll();
    int frozenWidth() const;
    void placeFrozen();

    QTreeView* frozen;
};

// Shows a step's number, which the model gives as its row's heading, in the "№" column.
class StepNumberDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    // `levelWith`: the view whose rows the rows of this column are as high as (the frozen view's
    // rows lie level with those of the view below, which shows the taller cells); null for none.
    explicit StepNumberDelegate(QObject* parent, const QAbstractItemView* levelWith = nullptr);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    const QAbstractItemView* levelWith;
};
