/*
 * Keeps one width per step column for the views to share, and splits the columns into those as
 * wide as their contents and those that start at a fixed width.
 */
#include "ui/steps/stepcolumnwidths.h"

#include "ui/steps/stepcells.h"

#include <algorithm>

static_assert(StepColumnWidths::kColumnCount == StepColumns::kColumnCount, "one width per column of a step");

StepColumnWidths::StepColumnWidths() : mWidths(kColumnCount, 0) {}

bool StepColumnWidths::keepsContentsWidth(int column)
{
    // True for columns 0, 12 to 15 and from 25 up, so columns 1 to 11 and 16 to 24 start at
    // kFirstFillWidth.
    return column == StepColumns::ColumnNumber
           || (column >= StepColumns::ColumnChange && column <= StepColumns::ColumnTimes)
           || column >= StepColumns::kFirstAssessmentColumn;
}

std::vector<int> StepColumnWidths::firstFillWidths(const std::vector<int>& contentsWidths)
{
    std::vector<int> widths(contentsWidths);
    for (size_t column = 0; column < widths.size(); ++column) {
        if (!keepsContentsWidth(static_cast<int>(column)))
            widths[column] = kFirstFillWidth;
    }
    return widths;
}

void StepColumnWidths::takeFrom(const std::vector<int>& widths)
{
    // The shorter vector sets the count: given 10 widths, columns 10 and up keep theirs.
    std::copy_n(widths.cbegin(), std::min(widths.size(), mWidths.size()), mWidths.begin());
}

bool StepColumnWidths::set(int column, int width)
{
    if (column < 0 || column >= kColumnCount)
        return false;
    mWidths[static_cast<size_t>(column)] = width;
    return true;
}
