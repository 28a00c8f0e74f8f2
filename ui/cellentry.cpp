/*
 * Checks text typed into a cell against an editor's limits and returns the message to show,
 * reading and printing numbers in the C locale so that the system's language does not matter.
 * refusal() normalises the comma, then tests number, places and range in that order, and the first
 * test that fails gives the message.
 */
#include "ui/cellentry.h"

#include <QCoreApplication>
#include <QLocale>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("CellEntry", text);
}

QString shown(double value)
{
    return QLocale::c().toString(value, 'g', 10);
}

} // namespace

namespace CellEntry {

QString withDecimalPoint(const QString& text)
{
    QString point = text;
    point.replace(QLatin1Char(','), QLatin1Char('.'));
    return point;
}

QString refusal(const QString& text, double minimum, double maximum, int decimals)
{
    const QString number = withDecimalPoint(text.trimmed());
    bool ok = false;
    const double value = QLocale::c().toDouble(number, &ok);
    if (!ok)
        return tr("Введите число");
    const int point = number.indexOf(QLatin1Char('.'));
    // "1,25" has become "1.25" here: size 4, point at 1, so 2 places. Typed zeros count, so "1.50"
    // also has 2.
    const int places = point < 0 ? 0 : number.size() - point - 1;
    if (places > decimals) {
        if (decimals == 0)
            return tr("Здесь только целые значения");
        return tr("Не больше %1 знаков после запятой").arg(decimals);
    }
    if (value < minimum || value > maximum)
        return tr("Допустимы значения от %1 до %2").arg(shown(minimum), shown(maximum));
    return QString();
}

} // namespace CellEntry
