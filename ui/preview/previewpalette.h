#pragma once

#include "preview/waveformplot.h"

#include <QColor>

// The colours of the phases in the pictures, as switchgear marks them: A yellow, B green,
// C red; the zero-sequence current violet, channels that play nothing grey.
QColor previewColour(WaveformPlot::Colour colour);
