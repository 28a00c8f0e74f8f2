/*
 * Gives each colour role of a trace one fixed RGB value for arrows and curves alike; Muted leaves
 * the switch and takes the grey at the end.
 */
#include "ui/preview/previewpalette.h"

QColor previewColour(WaveformPlot::Colour colour)
{
    switch (colour) {
    case WaveformPlot::Colour::PhaseA:
        return QColor(0xD1, 0x9A, 0x00);
    case WaveformPlot::Colour::PhaseB:
        return QColor(0x1E, 0x8C, 0x45);
    case WaveformPlot::Colour::PhaseC:
        return QColor(0xC6, 0x28, 0x28);
    case WaveformPlot::Colour::Neutral:
        return QColor(0x6A, 0x3D, 0x9A);
    case WaveformPlot::Colour::Muted:
        break;
    }
    return QColor(0x90, 0x90, 0x90);
}
