#pragma once

#include "comtrade/comtraderecord.h"

#include <QBuffer>

#include <memory>

// A configuration parsed from text, as parse reads it from a file.
inline std::unique_ptr<ComtradeRecord> parseText(const QByteArray& text)
{
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    return std::unique_ptr<ComtradeRecord>(ComtradeRecord::parse(&buffer));
}
