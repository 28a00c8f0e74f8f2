#pragma once

// A number as QString::number(value, 'g', QLocale::FloatingPointShortest) writes it, byte for
// byte, without a string per value: the fewest digits that read back to the same double, in
// decimal or exponent form as that function chooses ("100000", "1e+06", "4.2e+07", "0.0001",
// "1e-05"), zero without a sign, "inf", "-inf" and "nan". Files written by one stay the same with the
// other.

namespace shortestnumber {

// The longest text written (a sign, 17 digits, a point, "e-308") with room to spare.
constexpr int kMaxChars = 32;

// Writes the value's text at out; returns the end of what was written.
char* write(char* out, double value);

} // namespace shortestnumber
