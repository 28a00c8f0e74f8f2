#pragma once

#include <QString>

// What a step table editor takes from the keyboard: a comma as well as a point before the
// fraction, and the reason it gives, in the user's words, for a value it cannot hold, so that
// the value is refused where it is typed instead of being cut to what fits.
namespace CellEntry {

// The text with a comma read as the decimal point.
QString withDecimalPoint(const QString& text);
// Why `text` cannot be stored by an editor over [minimum, maximum] with `decimals` places
// after the point; empty when it can.
QString refusal(const QString& text, double minimum, double maximum, int decimals);

} // namespace CellEntry
