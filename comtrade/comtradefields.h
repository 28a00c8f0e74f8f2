#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// How a configuration line is taken apart: fields are split at every comma, numbers are read in
// the C locale with the padding around them (spaces, tabs) ignored, whatever recorder wrote them.
namespace ComtradeFields {

// Split at every comma. Empty fields after the last one a line form needs (a trailing comma)
// are dropped down to `fieldsWanted`.
QList<QByteArray> split(const QByteArray& line, int fieldsWanted = 0);

// Without the spaces and tabs around it.
QByteArray trimmed(const QByteArray& field);

// An integer; one written as a real with no fraction ("4000.0", "4e3") counts too.
bool toInt(const QByteArray& field, qint32* value);
bool toReal(const QByteArray& field, double* value);
bool isBlank(const QByteArray& field);

// Toward zero, saturated to the 32-bit range; NaN gives 0.
qint32 truncated(double value);

// A refused line: the message with the offending field or line appended, logged as a warning
// and returned so that the caller can keep it with the line's number.
QString refuse(const char* message, const QString& field);

} // namespace ComtradeFields
