#pragma once

#include <cstddef>
#include <vector>

// Decides the column widths the step views share: at a first fill, when stored, and when dragged.
class StepColumnWidths {
public:
    // One width per column of a step view; 0 until measured.
    static constexpr int kColumnCount = 32;
    static constexpr int kFirstFillWidth = 64;

    StepColumnWidths();

    // Stored widths exist: the first column is never 0 wide once measured.
    bool known() const { return mWidths[0] != 0; }
    // 0 for a column the widths do not reach.
    int at(int column) const
    {
        return column >= 0 && static_cast<std::size_t>(column) < mWidths.size() ? mWidths[static_cast<std::size_t>(column)] : 0;
    }
    // The preferences read into and write from these.
    std::vector<int>& values() { return mWidths; }
    const std::vector<int>& values() const { return mWidths; }

    // The widths a view gets at a first fill, from the widths its contents need.
    static std::vector<int> firstFillWidths(const std::vector<int>& contentsWidths);
    static bool keepsContentsWidth(int column);

    // Takes the widths a view has; entries beyond kColumnCount are ignored.
    void takeFrom(const std::vector<int>& widths);
    // A column dragged to a new width; false for a column that does not exist.
    bool set(int column, int width);

private:
    std::vector<int> mWidths;
};
