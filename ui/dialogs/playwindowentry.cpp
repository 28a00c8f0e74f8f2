/*
 * Turns two typed texts into optional bounds in seconds, or into a message saying why not. read()
 * takes the start, then the end, through one lambda that stops at the first problem, and compares
 * the two only if both passed; text() spells a bound back for the messages.
 */
#include "ui/dialogs/playwindowentry.h"

#include <QCoreApplication>
#include <QLocale>

#include <cmath>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("PlayWindowEntry", text);
}

// The number the text spells, with a point or a comma; none for a text that spells no finite
// number (letters, a second separator, an exponent beyond the doubles).
std::optional<double> number(QString text)
{
    text = text.trimmed();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

PlayWindowEntry::Result PlayWindowEntry::read(const QString& fromText, const QString& toText,
                                             std::optional<double> duration)
{
    Result result;
    const auto take = [&](const QString& text, const QString& which, std::optional<double>& bound) {
        // A blank field leaves its bound unset, which is no problem.
        if (text.trimmed().isEmpty() || !result.ok())
            return;
        bound = number(text);
        if (!bound) {
            result.problem = tr("%1 отрезка «%2» — не число секунд").arg(which, text.trimmed());
        } else if (*bound < 0.0) {
            result.problem = tr("%1 отрезка %2 с раньше начала записи").arg(which, PlayWindowEntry::text(bound));
        } else if (duration && *bound > *duration) {
            result.problem = tr("%1 отрезка %2 с позже конца записи (%3 с)")
                                 .arg(which, PlayWindowEntry::text(bound), PlayWindowEntry::text(duration));
        }
    };
    take(fromText, tr("Начало"), result.from);
    take(toText, tr("Конец"), result.to);
    if (!result.ok())
        return result;
    // An absent start counts as 0, so an end of 0 is refused. A start of 5 in a 5 s recording
    // passes the check above but is refused here when no end is typed.
    const double from = result.from.value_or(0.0);
    if ((result.to && !(from < *result.to)) || (duration && !result.to && !(from < *duration)))
        result.problem = tr("Начало отрезка должно быть раньше его конца");
    return result;
}

QString PlayWindowEntry::text(const std::optional<double>& seconds)
{
    return seconds ? QString::number(*seconds, 'g', QLocale::FloatingPointShortest) : QString();
}
