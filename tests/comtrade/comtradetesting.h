#pragma once

#include "comtrade/comtraderecord.h"

#include <QBuffer>
#include <QFile>

#include <memory>

// The result of parsing a configuration from text, as parse reads it from a file.
inline ComtradeParseResult parseResult(const QByteArray& text)
{
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    return ComtradeRecord::parse(&buffer);
}

// The record parsed from text; none when it does not parse.
inline std::unique_ptr<ComtradeRecord> parseText(const QByteArray& text)
{
    ComtradeParseResult result = parseResult(text);
    return result.ok() ? result.take() : nullptr;
}

// Writes a test file; a fixture that cannot write has nothing to test.
inline QString writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}
