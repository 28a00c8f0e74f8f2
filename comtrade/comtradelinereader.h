#pragma once

#include <QByteArray>

class QIODevice;

// Text lines of a COMTRADE file as they come from a device: ended by LF, CR LF or a lone CR,
// and never longer than a limit. A line past the limit ends the reading (a device that never
// ends a line, a FIFO or /dev/zero, is not read without end); so does the byte limit of the
// whole text.
class ComtradeLineReader {
public:
    ComtradeLineReader(QIODevice* device, int maxLineBytes, qint64 maxTotalBytes);

    // The next line without its end; false once the device or a limit has ended the reading.
    bool next(QByteArray* line);

    // Why the reading ended early, if it did.
    bool lineTooLong() const { return mLineTooLong; }
    bool totalTooLong() const { return mTotalTooLong; }
    // 1 for the first line.
    int lineNumber() const { return mLineNumber; }
    // Bytes from the device's start to the end of the last line returned, its end included.
    qint64 position() const { return mConsumed; }

private:
    bool fill();

    QIODevice* mDevice;
    int mMaxLineBytes;
    qint64 mMaxTotalBytes;
    QByteArray mBuffer;
    int mStart = 0;
    qint64 mConsumed = 0;
    qint64 mRead = 0;
    int mLineNumber = 0;
    bool mEnded = false;
    bool mDeviceEnded = false;
    bool mLineTooLong = false;
    bool mTotalTooLong = false;
};
