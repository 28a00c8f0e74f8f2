#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// How a configuration line is taken apart: fields are split at every comma and never trimmed
// one by one, numbers are read in the C locale, text is Windows-1251.
namespace ComtradeFields {

QList<QByteArray> split(const QByteArray& line);

// Windows-1251, whatever the process's local code page is.
QString text(const QByteArray& bytes);

bool toInt(const QByteArray& field, qint32* value);
bool toReal(const QByteArray& field, double* value);

// Toward zero, saturated to the 32-bit range; NaN gives 0.
qint32 truncated(double value);

// The warning of a refused line: the message with the offending field or line appended.
void warn(const char* message, const QByteArray& field);

// The number in the field, or false after the warning `message` with the field.
bool requireInt(const QByteArray& field, const char* message, qint32* value);
bool requireReal(const QByteArray& field, const char* message, double* value);

} // namespace ComtradeFields
