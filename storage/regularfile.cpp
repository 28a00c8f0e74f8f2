#include "storage/regularfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr qint64 kReadChunk = 1024 * 1024;

using RegularFile::ReadResult;
using RegularFile::Stage;

// -1: no write is made to fail.
std::atomic<int> gFailingStage{-1};

bool failsAt(Stage stage)
{
    return gFailingStage.load() == int(stage);
}

QString fullDiskReason()
{
    return QString::fromLocal8Bit(std::strerror(ENOSPC));
}

// A folder that does not take the temporary file makes QSaveFile write the file in place.
bool writtenInPlace(const QString& fileName)
{
    const QFileInfo file(fileName);
    return file.isFile() && !QFileInfo(file.absolutePath()).isWritable();
}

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

Writer::Writer(const QString& fileName) : mFileName(fileName), mFile(fileName)
{
    mFile.setDirectWriteFallback(true);
}

Writer::~Writer()
{
    if (!mFile.isOpen())
        return;
    mFile.cancelWriting();
    if (mInPlace)
        restoreOldContent();
}

void Writer::fail(const QString& reason)
{
    if (!mFailed) {
        mFailed = true;
        mReason = reason;
    }
}

WriteResult Writer::open()
{
    if (isRefusedTarget(mFileName))
        return WriteResult::NotRegularFile;
    if (failsAt(Stage::Open)) {
        fail(fullDiskReason());
        return WriteResult::CannotOpen;
    }
    // Written in place, the old content is gone the moment the file is opened: it is kept here
    // to be put back if the new one cannot be stored whole.
    if (writtenInPlace(mFileName)) {
        QFile old(mFileName);
        if (!old.open(QIODevice::ReadOnly)) {
            fail(old.errorString());
            return WriteResult::CannotOpen;
        }
        mOldContent = old.readAll();
        mInPlace = true;
    }
    if (!mFile.open(QIODevice::WriteOnly)) {
        fail(mFile.errorString());
        return WriteResult::CannotOpen;
    }
    return WriteResult::Written;
}

void Writer::write(const QByteArray& bytes)
{
    if (mFailed || !mFile.isOpen())
        return;
    if (failsAt(Stage::Write) || mFile.write(bytes) != bytes.size())
        fail(failsAt(Stage::Write) ? fullDiskReason() : mFile.errorString());
}

WriteResult Writer::commit()
{
    if (!mFile.isOpen())
        return WriteResult::CannotOpen;
    // The write only fills a buffer: a full disk shows when it is flushed, and QSaveFile's own
    // commit loses an error of that flush and goes on to replace the old file with what was
    // stored of the new one. So the flush and the sync are made and checked here first.
    if (!mFailed && (failsAt(Stage::Flush) || !mFile.flush() || mFile.error() != QFileDevice::NoError))
        fail(failsAt(Stage::Flush) ? fullDiskReason() : mFile.errorString());
#ifdef Q_OS_UNIX
    // Space a file system allots late (delayed allocation, quotas, network file systems) can
    // run out only at the sync.
    if (!mFailed && ::fsync(mFile.handle()) != 0 && errno != EINVAL && errno != EROFS)
        fail(QString::fromLocal8Bit(std::strerror(errno)));
#endif
    if (!mFailed && failsAt(Stage::Commit))
        fail(fullDiskReason());
    if (!mFailed && !mFile.commit())
        fail(mFile.errorString());
    if (!mFailed)
        return WriteResult::Written;
    mFile.cancelWriting();
    if (mInPlace)
        restoreOldContent();
    return WriteResult::WriteFailed;
}

void Writer::restoreOldContent()
{
    mFile.commit();
    QFile file(mFileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(mOldContent) != mOldContent.size()
        || !file.flush())
        mReason += QStringLiteral("; the old content could not be put back");
}

WriteResult write(const QString& fileName, const QByteArray& bytes, QString* reason)
{
    Writer writer(fileName);
    WriteResult result = writer.open();
    if (result == WriteResult::Written) {
        writer.write(bytes);
        result = writer.commit();
    }
    if (reason)
        *reason = writer.reason();
    return result;
}

bool sameFile(const QString& output, const QString& input)
{
    const QString in = QFileInfo(input).canonicalFilePath();
    if (in.isEmpty())
        return false;
    const QFileInfo out(output);
    if (out.exists()) {
#ifdef Q_OS_UNIX
        struct stat outInfo {};
        struct stat inInfo {};
        if (::stat(QFile::encodeName(output).constData(), &outInfo) == 0
            && ::stat(QFile::encodeName(input).constData(), &inInfo) == 0)
            return outInfo.st_dev == inInfo.st_dev && outInfo.st_ino == inInfo.st_ino;
#endif
        return out.canonicalFilePath() == in;
    }
    // A link that leads nowhere yet would be written through to where it leads.
    if (out.isSymLink())
        return sameFile(out.symLinkTarget(), input);
    const QString folder = QFileInfo(out.absolutePath()).canonicalFilePath();
    return !folder.isEmpty() && QDir(folder).filePath(out.fileName()) == in;
}

void failWritesAt(std::optional<Stage> stage)
{
    gFailingStage.store(stage ? int(*stage) : -1);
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

QString describe(WriteResult result, const QString& fileName, const QString& reason)
{
    const QString because = reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(reason);
    switch (result) {
    case WriteResult::Written:
        break;
    case WriteResult::CannotOpen:
        return QStringLiteral("cannot write %1: it cannot be opened for writing%2").arg(fileName, because);
    case WriteResult::NotRegularFile:
        return QStringLiteral("refusing to write %1: it exists and is not a regular file (a pipe, a device or a "
                              "socket); it was left as it is")
            .arg(fileName);
    case WriteResult::WriteFailed:
        return QStringLiteral("cannot write %1 whole%2; what was there before is left as it was")
            .arg(fileName, because);
    }
    return QString();
}

} // namespace RegularFile
