#pragma once

#include <QByteArray>
#include <QString>

// Whole-file reads and writes for test fixtures.
namespace FileBytes {

// Empty when the file cannot be read.
QByteArray read(const QString& fileName);
bool write(const QString& fileName, const QByteArray& bytes);

} // namespace FileBytes
