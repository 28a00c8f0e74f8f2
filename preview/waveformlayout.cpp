/*
 * Cuts the picture's height from both ends, marks at the top, axis and contact lane at the bottom,
 * and shares what is left among the shown lanes. minimumHeight() and of() must count the same
 * parts in the same sizes, or lanes could come out lower than kLaneLines. xOf(), timeAt() and
 * yOf() then convert between values and places in the finished rectangles.
 */
#include "preview/waveformlayout.h"

#include <algorithm>

namespace {

// In lines of text: the least a lane is high, the contact's lane, and the gap between lanes.
constexpr double kLaneLines = 4.0;
constexpr double kContactLines = 2.2;
constexpr double kGapLines = 0.4;
constexpr double kLabelColumnLines = 9.0;

double contactHeight(const WaveformPlot& plot, double textHeight)
{
    return plot.contact().empty() ? 0.0 : kContactLines * textHeight;
}

} // namespace

double WaveformLayout::labelWidth(double textHeight)
{
    return kLabelColumnLines * textHeight;
}

double WaveformLayout::minimumHeight(const WaveformPlot& plot, double textHeight)
{
    const double lanes = double(plot.shownLanes().size());
    // Three lanes without contact at a text height of 10 need 15 + 132 + 16 = 163.
    return textHeight * 1.5 + lanes * (kLaneLines + kGapLines) * textHeight + contactHeight(plot, textHeight)
        + textHeight * 1.6;
}

WaveformLayout WaveformLayout::of(const WaveformPlot& plot, const QSizeF& size, double textHeight)
{
    WaveformLayout layout;
    const double left = labelWidth(textHeight);
    // At least 1 wide in a narrow picture, so that timeAt() does not divide by 0.
    const double right = std::max(left + 1.0, size.width() - textHeight);
    const double height = std::max(size.height(), minimumHeight(plot, textHeight));
    layout.marks = QRectF(left, 0.0, right - left, textHeight * 1.5);
    layout.axis = QRectF(left, height - textHeight * 1.6, right - left, textHeight * 1.6);
    const double contact = contactHeight(plot, textHeight);
    if (contact > 0.0)
        layout.contact = QRectF(left, layout.axis.top() - contact, right - left, contact);
    const double top = layout.marks.bottom();
    const double bottom = layout.axis.top() - contact;
    const std::size_t count = plot.shownLanes().size();
    const double gap = kGapLines * textHeight;
    // At that minimum of 163, the lanes have 15 … 147 and each gets (132 - 12) / 3 = 40, four
    // lines of text.
    const double laneHeight = count > 0 ? (bottom - top - gap * double(count)) / double(count) : 0.0;
    // Half a gap lies above the first lane and half below the last.
    for (std::size_t k = 0; k < count; ++k)
        layout.lanes.emplace_back(left, top + gap / 2.0 + double(k) * (laneHeight + gap), right - left, laneHeight);
    layout.labels = QRectF(0.0, top, left, bottom - top + contact);
    return layout;
}

double WaveformLayout::xOf(double time, const TimeWindow& window) const
{
    return marks.left() + (time - window.from()) / window.span() * marks.width();
}

double WaveformLayout::timeAt(double x, const TimeWindow& window) const
{
    return window.from() + (x - marks.left()) / marks.width() * window.span();
}

double WaveformLayout::yOf(std::size_t shown, double value, const WaveformPlot::Lane& lane) const
{
    const QRectF& r = lanes[shown];
    // 5000 V in a lane in kV with scale 10 gives 0.5, halfway from the centre to the top edge.
    // `lane` must be the plot's lane that stands at position `shown`.
    const double share = value / lane.unitValue / lane.scale;
    return r.center().y() - share * r.height() / 2.0;
}
