/*
 * Cuts a device's bytes into lines through one buffer. next scans from mStart for a line end and
 * calls fill for another chunk when the buffer runs out; fill drops the bytes before mStart, so a
 * scan position is carried across it as an offset from mStart. Once mEnded is set, next returns
 * false, while mDeviceEnded alone still lets buffered lines out.
 */
#include "comtrade/comtradelinereader.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace {

constexpr qint64 kChunk = 64 * 1024;

} // namespace

ComtradeLineReader::ComtradeLineReader(QIODevice* device, int maxLineBytes, qint64 maxTotalBytes)
    : mDevice(device), mMaxLineBytes(maxLineBytes), mMaxTotalBytes(maxTotalBytes)
{
}

bool ComtradeLineReader::fill()
{
    if (mDeviceEnded)
        return false;
    if (mRead >= mMaxTotalBytes) {
        mDeviceEnded = true;
        return false;
    }
    // The last read is shortened to what the total allows, so mRead cannot pass the limit.
    const qint64 wanted = std::min(kChunk, mMaxTotalBytes - mRead);
    const QByteArray chunk = mDevice ? mDevice->read(wanted) : QByteArray();
    if (chunk.isEmpty()) {
        mDeviceEnded = true;
        return false;
    }
    // What is consumed is dropped, so the buffer holds at most one line and one chunk.
    mBuffer.remove(0, mStart);
    mStart = 0;
    mRead += chunk.size();
    mBuffer += chunk;
    return true;
}

bool ComtradeLineReader::next(QByteArray* line)
{
    if (mEnded)
        return false;
    int scanned = mStart;
    for (;;) {
        const char* data = mBuffer.constData();
        const int size = mBuffer.size();
        int end = scanned;
        while (end < size && data[end] != '\n' && data[end] != '\r')
            ++end;
        // Tested before the line end is looked at, so an overlong line is reported even if its end
        // is already buffered. The caller still gets its first mMaxLineBytes bytes and true, and
        // mConsumed stays at the end of the line before.
        if (end - mStart > mMaxLineBytes) {
            mLineTooLong = true;
            mEnded = true;
            ++mLineNumber;
            *line = mBuffer.mid(mStart, mMaxLineBytes);
            return true;
        }
        if (end < size) {
            // A CR at the buffer's end may be the first half of CR LF.
            if (data[end] == '\r' && end + 1 == size) {
                const int offset = end - mStart;
                if (fill()) {
                    scanned = mStart + offset;
                    continue;
                }
            }
            const char* d = mBuffer.constData();
            int stop = end + 1;
            if (d[end] == '\r' && stop < mBuffer.size() && d[stop] == '\n')
                ++stop;
            *line = mBuffer.mid(mStart, end - mStart);
            mConsumed += stop - mStart;
            mStart = stop;
            ++mLineNumber;
            return true;
        }
        const int offset = end - mStart;
        if (!fill()) {
            mEnded = true;
            // A device that ends exactly at the limit is complete; bytes left in it mean that the
            // text was cut.
            if (mRead >= mMaxTotalBytes && mDevice && !mDevice->atEnd())
                mTotalTooLong = true;
            // Text that closes with a line end gives no extra empty line.
            if (mStart >= mBuffer.size())
                return false;
            *line = mBuffer.mid(mStart);
            mConsumed += mBuffer.size() - mStart;
            mStart = mBuffer.size();
            ++mLineNumber;
            return true;
        }
        scanned = mStart + offset;
    }
}
