#pragma once

#include <vector>

class Test;

// Decides which of the step table's order edits the selected steps offer, and where moved steps
// go: each run of selected steps moves past the one unselected step beside it, together.
class StepOrder {
public:
    enum class Direction { Up, Down };

    struct Offered {
        bool insertAbove = false;
        bool moveUp = false;
        bool moveDown = false;
    };
    // The selected rows ascending, each once. Nothing is offered without a manual test, a
    // selection, or room to move at the end the steps would move to.
    static Offered offered(const Test* test, const std::vector<int>& selectedRows);

    // The new order of `count` steps (see Test::reorderSteps) with the selected rows moved one
    // place; empty when they cannot move.
    static std::vector<int> moved(int count, const std::vector<int>& selectedRows, Direction direction);
    // Where the selected rows are after that move.
    static std::vector<int> rowsAfter(const std::vector<int>& selectedRows, Direction direction);
    // A run of selected rows that follow each other, first to last.
    struct Run {
        int first = 0;
        int last = 0;
        bool operator==(const Run& other) const { return first == other.first && last == other.last; }
    };
    // The runs of the selected rows (ascending, each once), top first: each moves as one block.
    static std::vector<Run> runsOf(const std::vector<int>& selectedRows);
    // Where a step inserted above the selection goes: above its first step.
    static int insertionRow(const std::vector<int>& selectedRows);
};
