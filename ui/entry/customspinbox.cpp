/*
 * Lets one TypedEntry judge the text of an integer box, so that validation, stepping and the value
 * agree.
 */
#include "ui/entry/customspinbox.h"

#include <cmath>

void CustomSpinBox::setEntry(const CellEntry& entry)
{
    typed.setEntry(entry);
    setRange(static_cast<int>(entry.minimum()), static_cast<int>(entry.maximum()));
}

QValidator::State CustomSpinBox::validate(QString& input, int&) const
{
    return typed.validate(input);
}

void CustomSpinBox::fixup(QString&) const
{
    // The text means what was typed: nothing is taken away or put in.
}

// On refused text the arrows do nothing, since a step would start from the previous value and
// overwrite what was typed.
void CustomSpinBox::stepBy(int steps)
{
    if (!typed.holdsRefused())
        QSpinBox::stepBy(steps);
}

int CustomSpinBox::valueFromText(const QString& text) const
{
    const CellEntry::Reading reading = typed.read(text);
    return reading.accepted ? static_cast<int>(std::lround(reading.value)) : value();
}

void CustomSpinBox::showEvent(QShowEvent* event)
{
    QSpinBox::showEvent(event);
    typed.shown();
}
