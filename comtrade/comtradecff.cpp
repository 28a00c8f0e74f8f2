/*
 * Finds where the data part of a single-file recording begins by reading it one line at a time.
 * locateData() hands each line to marker(), which tells what kind of section it opens, and passes
 * over the others until a data marker turns up. It reads no further than that marker, so the bytes
 * of the data section are never taken for text lines.
 */
#include "comtrade/comtradecff.h"

#include "comtrade/comtradefields.h"
#include "comtrade/comtradelinereader.h"

#include <QIODevice>

namespace ComtradeCff {

Marker marker(const QByteArray& line)
{
    QByteArray text = ComtradeFields::trimmed(line).toUpper();
    // The length check keeps the two runs of dashes from overlapping: "-----" starts and ends with
    // three dashes, yet has no room for both.
    if (!text.startsWith("---") || !text.endsWith("---") || text.size() < 6)
        return {};
    text = ComtradeFields::trimmed(text.mid(3, text.size() - 6));
    const QByteArray prefix = "FILE TYPE:";
    if (!text.startsWith(prefix))
        return {};
    text = ComtradeFields::trimmed(text.mid(prefix.size()));

    Marker result;
    if (text == "CFG") {
        result.section = Section::Cfg;
    } else if (text == "INF") {
        result.section = Section::Inf;
    } else if (text == "HDR") {
        result.section = Section::Hdr;
    } else if (text.startsWith("DAT")) {
        // Matched by its start because the format and byte count follow: "DAT BINARY: 1200" gives
        // 1200, while "DAT ASCII" has no colon and leaves -1.
        result.section = Section::Dat;
        const int colon = text.indexOf(':');
        qint64 count = 0;
        bool ok = false;
        if (colon >= 0)
            count = ComtradeFields::trimmed(text.mid(colon + 1)).toLongLong(&ok);
        if (ok && count >= 0)
            result.byteCount = count;
    } else {
        result.section = Section::Other;
    }
    return result;
}

DataSection locateData(QIODevice* device, int maxLineBytes)
{
    DataSection section;
    const qint64 start = device->pos();
    ComtradeLineReader reader(device, maxLineBytes, device->size() - start);
    QByteArray line;
    while (reader.next(&line)) {
        const Marker found = marker(line);
        if (found.section == Section::Dat) {
            // The reader counts from where it began, so the starting position is added back to get
            // a device offset.
            section.offset = start + reader.position();
            section.byteCount = found.byteCount;
            return section;
        }
    }
    section.problem = reader.lineTooLong() ? QStringLiteral("a line longer than %1 bytes").arg(maxLineBytes)
                                           : QStringLiteral("no data section");
    return section;
}

} // namespace ComtradeCff
