#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The text encoding of a configuration's names. Recorders write either UTF-8 or the local
// 8-bit code page; a file that is valid UTF-8 and holds bytes beyond ASCII is taken as UTF-8,
// any other as Windows-1251 (which reads pure ASCII the same). GBK, which some recorders write,
// is never guessed (its bytes read as Windows-1251 as well): the user chooses it.
enum class ComtradeEncoding { Ascii, Utf8, Windows1251, Gbk };

namespace ComtradeText {

// The byte-order mark some editors put before the first line.
constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

ComtradeEncoding detect(const QList<QByteArray>& lines, bool byteOrderMark);
bool isValidUtf8(const QByteArray& bytes);
QString decode(const QByteArray& bytes, ComtradeEncoding encoding);
// The code pages a user may choose where the guess is wrong.
constexpr ComtradeEncoding kChoosable[] = {ComtradeEncoding::Utf8, ComtradeEncoding::Windows1251, ComtradeEncoding::Gbk};

// "ASCII", "UTF-8", "Windows-1251", "GBK"
const char* name(ComtradeEncoding encoding);

} // namespace ComtradeText
