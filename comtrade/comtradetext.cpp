/*
 * Finds the encoding of a configuration's bytes and converts them to text. Detection goes from the
 * strictest reading to the loosest: pure ASCII, then UTF-8 confirmed line by line with
 * isValidUtf8, then Windows-1251.
 */
#include "comtrade/comtradetext.h"

#include <QTextCodec>

namespace ComtradeText {

// Decodes each sequence to check its value as well as its bit pattern. For D0 96 the lead gives
// 0x10, and the next byte makes it (0x10 << 6) | 0x16 = 0x416, which is accepted. Empty input is
// valid.
bool isValidUtf8(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    const auto* end = p + bytes.size();
    while (p < end) {
        const uchar lead = *p++;
        if (lead < 0x80)
            continue;
        int continuation = 0;
        uint code = 0;
        // The lowest code point that needs this many bytes; C0 80 decodes to 0, below 0x80, and is
        // refused as overlong.
        uint smallest = 0;
        if ((lead & 0xE0) == 0xC0) {
            continuation = 1;
            code = lead & 0x1F;
            smallest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            continuation = 2;
            code = lead & 0x0F;
            smallest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            continuation = 3;
            code = lead & 0x07;
            smallest = 0x10000;
        } else {
            // A continuation byte without a lead, or a lead of 0xF8 and above.
            return false;
        }
        // Tested before the loop so that a sequence cut off at the end is not read past the array.
        if (end - p < continuation)
            return false;
        for (int i = 0; i < continuation; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (p[i] & 0x3F);
        }
        p += continuation;
        // Overlong forms, surrogates and code points beyond Unicode are not UTF-8.
        if (code < smallest || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return false;
    }
    return true;
}

ComtradeEncoding detect(const QList<QByteArray>& lines, bool byteOrderMark)
{
    bool beyondAscii = false;
    for (const QByteArray& line : lines) {
        for (char c : line) {
            // Plain char may be signed, in which case bytes above 0x7F would compare as negative.
            if (static_cast<uchar>(c) >= 0x80) {
                beyondAscii = true;
                break;
            }
        }
        if (beyondAscii)
            break;
    }
    // The byte-order mark counts only here; beyond ASCII the bytes themselves decide, even against
    // the mark.
    if (!beyondAscii)
        return byteOrderMark ? ComtradeEncoding::Utf8 : ComtradeEncoding::Ascii;
    // One invalid line settles the encoding for all lines.
    for (const QByteArray& line : lines) {
        if (!isValidUtf8(line))
            return ComtradeEncoding::Windows1251;
    }
    return ComtradeEncoding::Utf8;
}

QString decode(const QByteArray& bytes, ComtradeEncoding encoding)
{
    if (encoding == ComtradeEncoding::Utf8)
        return QString::fromUtf8(bytes);
    if (encoding == ComtradeEncoding::Gbk) {
        // Looked up once, at the first GBK text, and kept for later calls.
        static QTextCodec* const gbk = QTextCodec::codecForName("GBK");
        return gbk->toUnicode(bytes);
    }
    // Windows-1251 whatever the process's local code page is.
    static QTextCodec* const codec = QTextCodec::codecForName("Windows-1251");
    return codec->toUnicode(bytes);
}

const char* name(ComtradeEncoding encoding)
{
    switch (encoding) {
    case ComtradeEncoding::Ascii: return "ASCII";
    case ComtradeEncoding::Utf8: return "UTF-8";
    case ComtradeEncoding::Windows1251: return "Windows-1251";
    case ComtradeEncoding::Gbk: return "GBK";
    }
    return "";
}

} // namespace ComtradeText
