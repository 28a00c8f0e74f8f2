#pragma once

#include "model/faultentry.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// What the step would play of a fault, as the fault dialog shows it before it is confirmed: the
// ten signals line by line, or why the step cannot play it.
struct FaultPreview {
    QStringList lines;
    QString refusal;

    bool accepted() const { return refusal.isEmpty(); }
};

// What the fault dialog is opened with.
struct FaultRequest {
    // What a fault current can be typed in: amperes (the first, factor 1), multiples of the
    // line's nominal current or of a stage's pickup.
    struct CurrentBase {
        QString name;      // "А", "× Iном", "× Iср МТЗ-1"
        double amperes;    // one unit of it
    };

    QString title;
    Fault initial;
    std::vector<CurrentBase> bases;
    std::function<FaultPreview(const Fault&)> preview;
};
