/*
 * Cuts a configuration line into fields and turns them into numbers, or into a logged message when
 * a field is refused. The numeric readers go through trimmed first and report failure by returning
 * false with the caller's value left as it was, so a default set before the call survives.
 */
#include "comtrade/comtradefields.h"

#include <QtDebug>

#include <cmath>
#include <limits>

namespace ComtradeFields {

QList<QByteArray> split(const QByteArray& line, int fieldsWanted)
{
    QList<QByteArray> fields = line.split(',');
    // A count of 0 keeps every field. With 2 wanted, "50,1200,," splits into four fields and the
    // two blank ones at the end go, while a third field with text stays and lets the caller see a
    // wrong count.
    while (fields.size() > fieldsWanted && fieldsWanted > 0 && isBlank(fields.last()))
        fields.removeLast();
    return fields;
}

QByteArray trimmed(const QByteArray& field)
{
    int begin = 0;
    int end = field.size();
    while (begin < end && (field[begin] == ' ' || field[begin] == '\t'))
        ++begin;
    while (end > begin && (field[end - 1] == ' ' || field[end - 1] == '\t'))
        --end;
    return begin == 0 && end == field.size() ? field : field.mid(begin, end - begin);
}

bool isBlank(const QByteArray& field)
{
    return trimmed(field).isEmpty();
}

bool toReal(const QByteArray& field, double* value)
{
    const QByteArray text = trimmed(field);
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (ok)
        *value = v;
    return ok;
}

bool toInt(const QByteArray& field, qint32* value)
{
    const QByteArray text = trimmed(field);
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    if (ok) {
        *value = v;
        return true;
    }
    // "4e3" is refused by toInt and arrives here as 4000.0. NaN differs from its own truncation
    // and an infinity fails the range test, so the cast below sees a whole number that fits.
    double real = 0.0;
    if (!toReal(text, &real) || real != std::trunc(real)
        || real < static_cast<double>(std::numeric_limits<qint32>::min())
        || real > static_cast<double>(std::numeric_limits<qint32>::max()))
        return false;
    *value = static_cast<qint32>(real);
    return true;
}

qint32 truncated(double value)
{
    // A cast of a value outside the int range is undefined; configuration files are not
    // trusted to stay inside it.
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<qint32>::max()))
        return std::numeric_limits<qint32>::max();
    if (value <= static_cast<double>(std::numeric_limits<qint32>::min()))
        return std::numeric_limits<qint32>::min();
    return static_cast<qint32>(value);
}

QString refuse(const char* message, const QString& field)
{
    const QString text = QString::fromLatin1(message) + field;
    qWarning().noquote() << text;
    return text;
}

} // namespace ComtradeFields
