#include "tools/terminaltext.h"

namespace {

// The marks that change the direction of the text that follows them: with them a name can be
// displayed in another order than it is stored.
bool isDirectionMark(char16_t c)
{
    return c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool isLineSeparator(char16_t c)
{
    return c == 0x2028 || c == 0x2029;
}

} // namespace

QString terminalText(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        if (c == '\n')
            shown += QLatin1String("\\n");
        else if (c == '\r')
            shown += QLatin1String("\\r");
        else if (c == '\t')
            shown += QLatin1String("\\t");
        else if (c < 0x20 || c == 0x7F)
            shown += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
        else if ((c >= 0x80 && c <= 0x9F) || isDirectionMark(c) || isLineSeparator(c))
            shown += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
        else
            shown += qc;
    }
    return shown;
}
