#include "ui/entry/cellentry.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("CellEntry", text);
}

// A sign (the typographic minus too, as the guide prints it), whole digits, and a fraction
// after one point or comma. No group separators: "1,000" is one ampere or a thousand, depending
// on who typed it, so it is read as the fraction it spells and refused where that is too fine.
const QRegularExpression& numberPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^([+\\-\\x{2212}]?)([0-9]*)(?:[.,]([0-9]*))?$"));
    return pattern;
}

} // namespace

CellEntry::CellEntry(double minimum, double maximum, int decimals, const QString& unit)
    : mMinimum(minimum), mMaximum(maximum), mDecimals(std::max(decimals, 0)), mUnit(unit)
{
}

CellEntry CellEntry::emptyAsZero() const
{
    CellEntry entry = *this;
    entry.mEmptyValue = std::clamp(0.0, mMinimum, mMaximum);
    return entry;
}

CellEntry::Reading CellEntry::read(const QString& text) const
{
    const QString typed = text.trimmed();
    if (typed.isEmpty()) {
        if (mEmptyValue)
            return {true, *mEmptyValue, QString()};
        return {false, 0.0, tr("Введите число: %1").arg(rule()), true};
    }
    const QRegularExpressionMatch match = numberPattern().match(typed);
    const QString whole = match.captured(2);
    const QString fraction = match.captured(3);
    if (!match.hasMatch() || (whole.isEmpty() && fraction.isEmpty()))
        return {false, 0.0, tr("«%1» — не число: %2").arg(typed, rule()), match.hasMatch()};
    if (fraction.size() > mDecimals) {
        if (mDecimals == 0)
            return {false, 0.0, tr("Только целые значения: %1").arg(rule())};
        if (mDecimals == 1)
            return {false, 0.0, tr("Не больше одного знака после запятой: %1").arg(rule())};
        return {false, 0.0, tr("Не больше %1 знаков после запятой: %2").arg(mDecimals).arg(rule())};
    }
    const bool negative = !match.captured(1).isEmpty() && match.captured(1) != QLatin1String("+");
    const QString number = (negative ? QStringLiteral("-") : QString()) + (whole.isEmpty() ? QStringLiteral("0") : whole)
                           + QLatin1Char('.') + (fraction.isEmpty() ? QStringLiteral("0") : fraction);
    bool ok = false;
    double value = QLocale::c().toDouble(number, &ok);
    if (!ok || !std::isfinite(value))
        return {false, 0.0, tr("«%1» — не число: %2").arg(typed, rule())};
    if (value == 0.0)
        value = 0.0; // "-0" is 0
    if (value < mMinimum || value > mMaximum) {
        const bool roomForDigits = match.capturedStart(3) < 0 || fraction.size() < mDecimals;
        const bool growing = !negative && value < mMinimum && mMinimum > 0.0 && roomForDigits;
        return {false, 0.0, tr("Вне пределов: %1").arg(rule()), growing};
    }
    return {true, value, QString()};
}

QString CellEntry::rule() const
{
    // "от 0 до 45 кВ", but "от -180° до 180°": a degree sign stays with each number.
    const QString lowest = mUnit == QStringLiteral("°") ? withUnit(mMinimum) : QLocale::c().toString(mMinimum, 'g', 12);
    return tr("от %1 до %2, точность %3").arg(lowest, withUnit(mMaximum), resolutionText());
}

int CellEntry::decimalsOf(double resolution)
{
    const QString text = QLocale::c().toString(resolution, 'g', 6);
    const int point = text.indexOf(QLatin1Char('.'));
    return point < 0 ? 0 : text.size() - point - 1;
}

QString CellEntry::withUnit(double value) const
{
    const QString number = QLocale::c().toString(value, 'g', 12);
    if (mUnit.isEmpty())
        return number;
    // Degrees stand at the number; every other unit a space after it.
    return mUnit == QStringLiteral("°") ? number + mUnit : number + QLatin1Char(' ') + mUnit;
}

QString CellEntry::resolutionText() const
{
    return withUnit(std::pow(10.0, -mDecimals));
}
