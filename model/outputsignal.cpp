/*
 * Picks the display text by sensor group first, because the groups share code numbers: 1 is C-R
 * for a voltage but КР for a current.
 */
#include "model/outputsignal.h"

const char* sensorTypeText(SensorGroup group, qint32 code)
{
    if (group == SensorGroup::PhaseVoltage) {
        switch (code) {
        case DividerPlain: return "C-C; R-R - без обработки";
        case CrDifferentiating: return "C-R - дифференциирование";
        default: return "";
        }
    }
    switch (code) {
    case CtPlain: return "ТТ - без обработки";
    case RogowskiDifferentiating: return "КР - дифференциирование";
    case CtPhaseInverted: return group == SensorGroup::NullCurrent ? "ТТ с инверсией фазы" : "";
    default: return "";
    }
}
