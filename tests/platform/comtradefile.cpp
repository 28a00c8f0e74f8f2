/*
 * Checks a recording's text configuration strictly before using it to decode the binary data file
 * beside it. The channel counts from the configuration fix the record size, and that size is
 * compared with the data length before any sample is decoded. Each sample then yields scaled
 * analog values and one contact bit. The first mismatch ends the read with a message, leaving
 * whatever fields were filled so far.
 */
#include "comtradefile.h"

#include <QFile>
#include <QStringList>
#include <QtEndian>

bool ComtradeFile::read(const QString& cfgPath, QString& error)
{
    QFile cfg(cfgPath);
    if (!cfg.open(QIODevice::ReadOnly)) {
        error = "cannot open " + cfgPath;
        return false;
    }
    const QStringList lines = QString::fromLatin1(cfg.readAll()).split("\r\n");
    // With no channels there are nine lines, and the split after the last line ending adds an
    // empty tenth.
    if (lines.size() < 10) {
        error = "short configuration";
        return false;
    }
    const QStringList head = lines[0].split(',');
    station = head.value(0);
    device = head.value(1);
    if (head.value(2) != "1999") {
        error = "not a 1999 configuration";
        return false;
    }
    const QStringList counts = lines[1].split(',');
    const int total = counts.value(0).toInt();
    // The count carries a letter, as in "7A"; it is cut off here and checked below.
    const int analogCount = counts.value(1).chopped(1).toInt();
    digitalCount = counts.value(2).chopped(1).toInt();
    if (total != analogCount + digitalCount || !counts.value(1).endsWith('A') || !counts.value(2).endsWith('D')) {
        error = "bad channel counts: " + lines[1];
        return false;
    }
    int line = 2;
    for (int a = 0; a < analogCount; ++a, ++line) {
        const QStringList f = lines[line].split(',');
        if (f.size() != 13 || f[0].toInt() != a + 1 || f[4] != "V" || f[6].toDouble() != 0.0 || f[8] != "-32767" || f[9] != "32767") {
            error = "bad analog line: " + lines[line];
            return false;
        }
        // Names and multipliers are appended without clearing, so index a means channel a only in
        // a freshly made object.
        analogNames << f[1];
        multipliers.push_back(f[5].toDouble());
    }
    line += digitalCount;
    if (lines[line++] != "50" || lines[line++] != "1") {
        error = "bad line frequency or rate count";
        return false;
    }
    const QStringList rateLine = lines[line++].split(',');
    rate = rateLine.value(0).toDouble();
    samples = rateLine.value(1).toLongLong();
    startTime = lines[line++];
    if (lines[line++] != startTime || lines[line++] != "BINARY" || lines[line++] != "1") {
        error = "bad tail lines";
        return false;
    }

    QFile dat(cfgPath.chopped(4) + ".dat");
    if (!dat.open(QIODevice::ReadOnly)) {
        error = "cannot open the data file";
        return false;
    }
    const QByteArray data = dat.readAll();
    const int digitalWords = (digitalCount + 15) / 16;
    // Seven analog channels and one digital give 8 + 14 + 2 = 24 bytes; the digital bits fill
    // whole 16-bit words.
    const int recordBytes = 8 + 2 * analogCount + 2 * digitalWords;
    if (data.size() != samples * recordBytes) {
        error = QString("data file of %1 bytes for %2 samples of %3 bytes").arg(data.size()).arg(samples).arg(recordBytes);
        return false;
    }
    analog.assign(static_cast<size_t>(analogCount), std::vector<double>(static_cast<size_t>(samples)));
    contact.assign(static_cast<size_t>(samples), 0);
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    for (long long n = 0; n < samples; ++n) {
        const uchar* record = bytes + n * recordBytes;
        // Record numbers start at 1, so sample 0 must carry 1.
        if (qFromLittleEndian<quint32>(record) != quint32(n + 1)) {
            error = QString("sample %1 is numbered %2").arg(n).arg(qFromLittleEndian<quint32>(record));
            return false;
        }
        // The offset was required to be 0 above, so scaling is the multiplication alone.
        for (int a = 0; a < analogCount; ++a)
            analog[a][n] = qFromLittleEndian<qint16>(record + 8 + 2 * a) * multipliers[a];
        if (digitalWords > 0)
            contact[n] = qFromLittleEndian<quint16>(record + 8 + 2 * analogCount) & 1;
    }
    return true;
}
