#pragma once

#include <QString>

#include <optional>

// What a cell that takes a number makes of the text typed into it: the number as typed, with a
// comma or a point before the fraction whatever the system's language, in the cell's unit,
// range and resolution; or, for a text the cell cannot hold exactly, the reason in the user's
// words. A text is taken or refused whole: nothing is cut, rounded or read with characters
// left out, so that "2,5" in a cell of whole amperes is never 25 A and "46" over a 45 kV limit
// never 4 kV.
class CellEntry {
public:
    struct Reading {
        bool accepted = false;
        double value = 0.0;
        // Why the text is refused; empty when it is accepted.
        QString refusal;
        // Refused, but typing on can still make it a value the cell takes: nothing yet, a sign,
        // a separator, or the first digits of a number above a positive minimum ("0" on the way
        // to 0.125 s, "4" to 40 Hz).
        bool incomplete = false;
    };

    CellEntry() = default;
    // A cell over [minimum, maximum] that keeps `decimals` places after the separator, its
    // values in `unit` ("А", "кВ", "с", "°"; empty for none).
    CellEntry(double minimum, double maximum, int decimals, const QString& unit);

    // The same cell, where an emptied text stands for 0, or for the bound nearest to it when 0
    // lies outside the range; without it an empty text is refused.
    CellEntry emptyAsZero() const;

    Reading read(const QString& text) const;
    // What the cell takes, for the reasons and the editor's tool tip: "от 0 до 45 кВ, точность
    // 0.01 кВ".
    QString rule() const;

    double minimum() const { return mMinimum; }
    double maximum() const { return mMaximum; }
    int decimals() const { return mDecimals; }
    QString unit() const { return mUnit; }

    // The places after the separator of a resolution in its shortest form: 0.01 gives 2, 0.5
    // gives 1, 1 gives 0.
    static int decimalsOf(double resolution);

private:
    QString withUnit(double value) const;
    QString resolutionText() const;

    double mMinimum = 0.0;
    double mMaximum = 0.0;
    int mDecimals = 0;
    QString mUnit;
    std::optional<double> mEmptyValue;
};
