/*
 * Routes the box's text through one TypedEntry, so that validation, stepping and the value all
 * obey the same CellEntry.
 */
#include "ui/entry/customdoublespinbox.h"

void CustomDoubleSpinBox::setEntry(const CellEntry& entry)
{
    typed.setEntry(entry);
    setDecimals(entry.decimals());
    setRange(entry.minimum(), entry.maximum());
}

QValidator::State CustomDoubleSpinBox::validate(QString& input, int&) const
{
    return typed.validate(input);
}

void CustomDoubleSpinBox::fixup(QString&) const
{
    // The text means what was typed: nothing is taken away or put in.
}

void CustomDoubleSpinBox::stepBy(int steps)
{
    if (!typed.holdsRefused())
        QDoubleSpinBox::stepBy(steps);
}

// Refused text yields the value the box already had, so that nothing cut or rounded gets in from
// it.
double CustomDoubleSpinBox::valueFromText(const QString& text) const
{
    const CellEntry::Reading reading = typed.read(text);
    return reading.accepted ? reading.value : value();
}

void CustomDoubleSpinBox::showEvent(QShowEvent* event)
{
    QDoubleSpinBox::showEvent(event);
    typed.shown();
}
