#pragma once

#include "preview/timewindow.h"
#include "preview/waveformplot.h"

#include <QRectF>
#include <QSizeF>

#include <vector>

// Where a waveform picture puts its parts: the step numbers along the top, one lane per shown
// lane of the plot stacked below (titles and scales in a column on the left), the block
// contact's lane under them after a run, and the time axis at the bottom. Lanes share the
// height left, but never get lower than a readable minimum: a taller picture then scrolls.
struct WaveformLayout {
    QRectF marks;              // step numbers
    std::vector<QRectF> lanes; // one per shown lane, top to bottom; the curves' area
    QRectF contact;            // empty without contact records
    QRectF axis;               // time labels
    QRectF labels;             // the column of lane titles and scales

    // textHeight: the height of a line of text in the picture's font.
    static WaveformLayout of(const WaveformPlot& plot, const QSizeF& size, double textHeight);
    static double minimumHeight(const WaveformPlot& plot, double textHeight);
    static double labelWidth(double textHeight);

    // Horizontal place of a time in the window, and back.
    double xOf(double time, const TimeWindow& window) const;
    double timeAt(double x, const TimeWindow& window) const;
    // Vertical place of a value (primary units) in lane `shown` (an index into lanes).
    double yOf(std::size_t shown, double value, const WaveformPlot::Lane& lane) const;
};
