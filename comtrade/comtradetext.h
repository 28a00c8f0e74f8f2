#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The text encoding of a configuration's names. Recorders write either UTF-8 or the local
// 8-bit code page; a file that is valid UTF-8 and holds bytes beyond ASCII is taken as UTF-8,
// any other as Windows-1251 (which reads pure ASCII the same).
enum class ComtradeEncoding { Ascii, Utf8, Windows1251 };

namespace ComtradeText {

// The byte-order mark some editors put before the first line.
constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

ComtradeEncoding detect(const QList<QByteArray>& lines, bool byteOrderMark);
bool isValidUtf8(const QByteArray& bytes);
QString decode(const QByteArray& bytes, ComtradeEncoding encoding);
// "ASCII", "UTF-8", "Windows-1251"
const char* name(ComtradeEncoding encoding);

} // namespace ComtradeText
