/*
 * Reads and writes whole files, refusing what is not a regular file. For a read, openRegular()
 * checks type and size, then the content is collected in chunks and handed over only when
 * complete. A write asks isRefusedTarget() first and then goes through QSaveFile, whose commit
 * puts the new content in place. Both report an enum value that describe() turns into text, empty
 * for success.
 */
#include "storage/regularfile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr qint64 kReadChunk = 1024 * 1024;

using RegularFile::ReadResult;

#ifdef Q_OS_UNIX
// Opened without waiting for a writer, so that a pipe is refused at once instead of blocking
// the open; the check is made on what was opened, so nothing can be swapped in after it.
ReadResult openRegular(const QString& fileName, qint64 maxSize, QFile& file)
{
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return ReadResult::CannotOpen;
    struct stat info {};
    ReadResult result = ReadResult::Read;
    // Opening a folder read-only succeeds on Unix, so it has to be caught here to count as
    // CannotOpen.
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode))
        result = ReadResult::CannotOpen;
    else if (!S_ISREG(info.st_mode))
        result = ReadResult::NotRegularFile;
    else if (info.st_size > maxSize)
        result = ReadResult::TooLarge;
    if (result != ReadResult::Read) {
        ::close(fd);
        return result;
    }
    // From a successful open on, the QFile owns the descriptor and closes it; before that, a
    // failing path has to close it itself.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return ReadResult::CannotOpen;
    }
    return ReadResult::Read;
}
#else
ReadResult openRegular(const QString& fileName, qint64 maxSize, QFile& file)
{
    const QFileInfo info(fileName);
    if (info.exists() && !info.isFile() && !info.isDir())
        return ReadResult::NotRegularFile;
    // A missing file or a folder passes both checks and becomes CannotOpen when the open below
    // fails.
    if (info.isFile() && info.size() > maxSize)
        return ReadResult::TooLarge;
    file.setFileName(fileName);
    return file.open(QIODevice::ReadOnly) ? ReadResult::Read : ReadResult::CannotOpen;
}
#endif

} // namespace

namespace RegularFile {

ReadResult read(const QString& fileName, qint64 maxSize, QByteArray& bytes)
{
    QFile file;
    const ReadResult opened = openRegular(fileName, maxSize, file);
    if (opened != ReadResult::Read)
        return opened;
    // The size was checked on opening, but a file can grow while it is read.
    QByteArray content;
    while (content.size() <= maxSize) {
        // Asks for up to one byte beyond the limit, which is how growth shows. With maxSize 10, a
        // file of 10 bytes gives 10 and then an empty chunk; a longer one gives 11, which ends the
        // loop and is TooLarge.
        const QByteArray chunk = file.read(qMin(kReadChunk, maxSize + 1 - content.size()));
        if (chunk.isEmpty())
            break;
        content += chunk;
    }
    if (content.size() > maxSize)
        return ReadResult::TooLarge;
    // An empty chunk means either the end of the file or a failed read; the error state tells them
    // apart.
    if (file.error() != QFileDevice::NoError)
        return ReadResult::CannotOpen;
    bytes = content;
    return ReadResult::Read;
}

bool isRefusedTarget(const QString& fileName)
{
    // A free name, or a link that leads nowhere, does not exist for QFileInfo and so is not
    // refused: new files can be created.
    const QFileInfo target(fileName);
    return target.exists() && !target.isFile() && !target.isDir();
}

WriteResult write(const QString& fileName, const QByteArray& bytes)
{
    if (isRefusedTarget(fileName))
        return WriteResult::NotRegularFile;
    QSaveFile file(fileName);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        return WriteResult::CannotOpen;
    // Without a commit the temporary file is discarded and the previous file stays.
    if (file.write(bytes) != bytes.size())
        return WriteResult::WriteFailed;
    return file.commit() ? WriteResult::Written : WriteResult::WriteFailed;
}

QString describe(ReadResult result, const QString& fileName, qint64 maxSize, const QString& kind)
{
    switch (result) {
    case ReadResult::Read:
        break;
    case ReadResult::CannotOpen:
        return QStringLiteral("cannot open %1").arg(fileName);
    case ReadResult::NotRegularFile:
        return QStringLiteral("%1 is not a regular file (a pipe, a device or a socket); nothing was read")
            .arg(fileName);
    // The three texts go in together: with chained arg() calls, a "%2" inside the file name would
    // be taken for a placeholder.
    case ReadResult::TooLarge:
        return QStringLiteral("%1 is larger than %2 bytes, the most %3 can be")
            .arg(fileName, QString::number(maxSize), kind);
    }
    return QString();
}

QString describe(WriteResult result, const QString& fileName)
{
    switch (result) {
    case WriteResult::Written:
        break;
    case WriteResult::CannotOpen:
        return QStringLiteral("cannot write %1: it cannot be opened for writing").arg(fileName);
    case WriteResult::NotRegularFile:
        return QStringLiteral("refusing to write %1: it exists and is not a regular file (a pipe, a device or a "
                              "socket); it was left as it is")
            .arg(fileName);
    case WriteResult::WriteFailed:
        return QStringLiteral("cannot write %1 whole; what was there before is left as it was").arg(fileName);
    }
    return QString();
}

} // namespace RegularFile
