#include "ui/steps/steporder.h"

#include "model/project.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace {

// Rows come sorted; a stale selection may name a step that is gone.
bool namesSteps(int count, const std::vector<int>& rows)
{
    return !rows.empty() && rows.front() >= 0 && rows.back() < count;
}

bool canMove(int count, const std::vector<int>& rows, StepOrder::Direction direction)
{
    if (!namesSteps(count, rows))
        return false;
    return direction == StepOrder::Direction::Up ? rows.front() > 0 : rows.back() < count - 1;
}

} // namespace

StepOrder::Offered StepOrder::offered(const Test* test, const std::vector<int>& selectedRows)
{
    Offered offered;
    if (!test || test->type() != TestType::Manual)
        return offered;
    const int count = test->stepCount();
    offered.insertAbove = namesSteps(count, selectedRows);
    offered.moveUp = canMove(count, selectedRows, Direction::Up);
    offered.moveDown = canMove(count, selectedRows, Direction::Down);
    return offered;
}

std::vector<int> StepOrder::moved(int count, const std::vector<int>& selectedRows, Direction direction)
{
    if (!canMove(count, selectedRows, direction))
        return {};
    std::vector<int> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    // Swapping each selected step with the one before it, from the top, carries a run of them up
    // together and leaves the step above the run below it; downwards likewise from the bottom.
    if (direction == Direction::Up) {
        for (int row : selectedRows)
            std::swap(order[static_cast<size_t>(row) - 1], order[static_cast<size_t>(row)]);
    } else {
        for (auto it = selectedRows.rbegin(); it != selectedRows.rend(); ++it)
            std::swap(order[static_cast<size_t>(*it)], order[static_cast<size_t>(*it) + 1]);
    }
    return order;
}

std::vector<int> StepOrder::rowsAfter(const std::vector<int>& selectedRows, Direction direction)
{
    std::vector<int> rows = selectedRows;
    const int offset = direction == Direction::Up ? -1 : 1;
    for (int& row : rows)
        row += offset;
    return rows;
}

std::vector<StepOrder::Run> StepOrder::runsOf(const std::vector<int>& selectedRows)
{
    std::vector<Run> runs;
    for (int row : selectedRows) {
        if (!runs.empty() && runs.back().last + 1 == row)
            runs.back().last = row;
        else
            runs.push_back({row, row});
    }
    return runs;
}

int StepOrder::insertionRow(const std::vector<int>& selectedRows)
{
    return selectedRows.empty() ? -1 : selectedRows.front();
}
