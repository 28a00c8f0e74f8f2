/*
 * Moves whole files in one call; read() cannot tell an empty file from an unreadable one, and a
 * short write() fails.
 */
#include "tests/storage/filebytes.h"

#include <QFile>

namespace FileBytes {

QByteArray read(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool write(const QString& fileName, const QByteArray& bytes)
{
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace FileBytes
