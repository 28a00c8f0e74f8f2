/*
 * Guesses which recorded channel belongs to each output from the channel names and units. Both are
 * first reduced to one spelling by normalized(), then the unit rules out channels of the other
 * quantity and the name is looked up in a fixed list for the output. An output gets a suggestion
 * only when exactly one channel passes both tests.
 */
#include "comtrade/comtradechannelmatch.h"

#include <QHash>

namespace {

enum class Quantity { Unknown, Current, Voltage };

// Upper case, Latin letters for the Cyrillic ones that look the same, no separators.
QString normalized(const QString& text)
{
    // Only capitals are listed because the text is put in upper case before the lookup.
    static const QHash<QChar, QChar> lookalikes = {
        {QChar(0x0410), QLatin1Char('A')}, {QChar(0x0412), QLatin1Char('B')}, {QChar(0x0421), QLatin1Char('C')},
        {QChar(0x0415), QLatin1Char('E')}, {QChar(0x041D), QLatin1Char('H')}, {QChar(0x0406), QLatin1Char('I')},
        {QChar(0x041A), QLatin1Char('K')}, {QChar(0x041C), QLatin1Char('M')}, {QChar(0x041E), QLatin1Char('O')},
        {QChar(0x0420), QLatin1Char('P')}, {QChar(0x0422), QLatin1Char('T')}, {QChar(0x0425), QLatin1Char('X')},
    };
    QString result;
    // "i_a" and "I-A" both become "IA". A character with no entry in the table stays as it is.
    for (const QChar c : text.toUpper()) {
        if (c.isSpace() || c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('.'))
            continue;
        result.append(lookalikes.value(c, c));
    }
    return result;
}

Quantity quantityOfUnit(const QString& unit)
{
    const QString u = normalized(unit);
    if (u.isEmpty())
        return Quantity::Unknown;
    // Upper case merges milli and mega, so "mA" and "MA" are the same here; only the quantity
    // matters, not its scale.
    if (u == QLatin1String("A") || u == QLatin1String("KA") || u == QLatin1String("MA")
        || u.startsWith(QLatin1String("AMP")))
        return Quantity::Current;
    // The Cyrillic В of "кВ" reads as a Latin B.
    if (u == QLatin1String("V") || u == QLatin1String("KV") || u == QLatin1String("MV")
        || u == QLatin1String("B") || u == QLatin1String("KB") || u == QLatin1String("MB")
        || u.startsWith(QLatin1String("VOLT")))
        return Quantity::Voltage;
    return Quantity::Unknown;
}

// Builds the accepted names for one phase: "UV" with "A" and "1" gives UA, UL1, UAN, VA, VL1 and
// VAN. The "N" form is left out for currents, so "IAN" is not recognized.
QStringList phaseNames(const char* quantities, const QString& phase, const QString& number)
{
    QStringList names;
    for (const char* q = quantities; *q; ++q) {
        const QString letter = QString(QLatin1Char(*q));
        names << letter + phase << letter + QStringLiteral("L") + number;
        if (letter != QLatin1String("I"))
            names << letter + phase + QStringLiteral("N");
    }
    return names;
}

// The names, normalized, under which each output's channel is plain.
const std::array<QStringList, kOutputSignalCount>& plainNames()
{
    // The rows must stay in the order of signalIndex(), and each name must be written as
    // normalized() would return it, since the comparison is exact. No name stands in two rows, so
    // one channel cannot be suggested for two outputs.
    static const std::array<QStringList, kOutputSignalCount> names = {
        phaseNames("I", QStringLiteral("A"), QStringLiteral("1")),
        phaseNames("I", QStringLiteral("B"), QStringLiteral("2")),
        phaseNames("I", QStringLiteral("C"), QStringLiteral("3")),
        QStringList{QStringLiteral("I0"), QStringLiteral("3I0"), QStringLiteral("IN"), QStringLiteral("IE")},
        phaseNames("UV", QStringLiteral("A"), QStringLiteral("1")),
        phaseNames("UV", QStringLiteral("B"), QStringLiteral("2")),
        phaseNames("UV", QStringLiteral("C"), QStringLiteral("3")),
        QStringList{QStringLiteral("UR"), QStringLiteral("VR")},
        QStringList{QStringLiteral("US"), QStringLiteral("VS")},
        QStringList{QStringLiteral("UT"), QStringLiteral("VT")},
    };
    return names;
}

} // namespace

namespace ComtradeChannelMatch {

std::array<int, kOutputSignalCount> suggest(const QStringList& names, const QStringList& units)
{
    std::array<int, kOutputSignalCount> result;
    result.fill(-1);
    for (OutputSignal signal : kAllOutputSignals) {
        const int k = signalIndex(signal);
        const Quantity wanted = isVoltage(signal) ? Quantity::Voltage : Quantity::Current;
        int found = -1;
        bool plain = true;
        for (int i = 0; i < names.size(); ++i) {
            // A missing or unfamiliar unit excludes nothing; the name alone then decides.
            const Quantity unit = quantityOfUnit(units.value(i));
            if (unit != Quantity::Unknown && unit != wanted)
                continue;
            if (!plainNames()[static_cast<size_t>(k)].contains(normalized(names[i])))
                continue;
            // Only the first match finds `found` still negative. With "IA" and "I_A" both present,
            // the second match clears `plain` and the output stays at -1; a third match cannot set
            // it again.
            plain = found < 0;
            found = i;
        }
        if (plain)
            result[static_cast<size_t>(k)] = found;
    }
    return result;
}

} // namespace ComtradeChannelMatch
