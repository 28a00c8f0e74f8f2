#include "comtrade/comtradefields.h"

#include <QTextCodec>
#include <QtDebug>

#include <cmath>
#include <limits>

namespace ComtradeFields {

QList<QByteArray> split(const QByteArray& line)
{
    return line.split(',');
}

QString text(const QByteArray& bytes)
{
    static QTextCodec* const codec = QTextCodec::codecForName("Windows-1251");
    return codec->toUnicode(bytes);
}

bool toInt(const QByteArray& field, qint32* value)
{
    bool ok = false;
    const int v = field.toInt(&ok, 10);
    if (ok)
        *value = v;
    return ok;
}

bool toReal(const QByteArray& field, double* value)
{
    bool ok = false;
    const double v = field.toDouble(&ok);
    if (ok)
        *value = v;
    return ok;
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

void warn(const char* message, const QByteArray& field)
{
    qWarning().noquote() << QString::fromLatin1(message) + text(field);
}

bool requireInt(const QByteArray& field, const char* message, qint32* value)
{
    if (toInt(field, value))
        return true;
    warn(message, field);
    return false;
}

bool requireReal(const QByteArray& field, const char* message, double* value)
{
    if (toReal(field, value))
        return true;
    warn(message, field);
    return false;
}

} // namespace ComtradeFields
