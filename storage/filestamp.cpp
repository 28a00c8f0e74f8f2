/*
 * Fingerprints a file by reading it whole through RegularFile and hashing the content; a failed
 * read leaves the default stamp, so two unreadable files compare equal whatever the cause.
 */
#include "storage/filestamp.h"

#include "storage/regularfile.h"

#include <QCryptographicHash>

FileStamp FileStamp::of(const QString& fileName, qint64 maxSize)
{
    FileStamp stamp;
    QByteArray bytes;
    if (RegularFile::read(fileName, maxSize, bytes) != RegularFile::ReadResult::Read)
        return stamp;
    stamp.readable = true;
    stamp.size = bytes.size();
    stamp.digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    return stamp;
}

bool FileStamp::operator==(const FileStamp& other) const
{
    return readable == other.readable && size == other.size && digest == other.digest;
}
