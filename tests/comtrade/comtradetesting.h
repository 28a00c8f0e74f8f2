#pragma once

#include "comtrade/comtraderecord.h"

#include <QBuffer>
#include <QFile>

#include <memory>

// A configuration parsed from text, as parse reads it from a file.
inline std::unique_ptr<ComtradeRecord> parseText(const QByteArray& text)
{
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    return std::unique_ptr<ComtradeRecord>(ComtradeRecord::parse(&buffer));
}

// Writes a test file; a fixture that cannot write has nothing to test.
inline QString writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}
