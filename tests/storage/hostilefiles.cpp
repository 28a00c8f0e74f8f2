/*
 * Makes special files with POSIX calls and tells what a path holds. make() picks the maker by
 * kind, and identity() results taken before and after an operation can be compared; a failed
 * lstat() gives all zeros.
 */
#include "tests/storage/hostilefiles.h"

#include <QFile>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace HostileFiles {

bool makeFifo(const QString& path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0666) == 0;
}

bool makeNullDevice(const QString& path)
{
    return ::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;
}

bool makeSparse(const QString& path, qint64 size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(size);
}

Made make(const QString& kind, const QString& path)
{
    if (kind == QLatin1String("fifo"))
        return makeFifo(path) ? Made::Yes : Made::Failed;
    // Making a device node takes privileges, so a refusal is NotHere and not Failed.
    if (kind == QLatin1String("null node"))
        return makeNullDevice(path) ? Made::Yes : Made::NotHere;
    // Widened before the shift, because 2 GiB does not fit a 32-bit int.
    if (kind == QLatin1String("sparse"))
        return makeSparse(path, qint64(2) << 30) ? Made::Yes : Made::Failed;
    return QFile::exists(path) ? Made::Yes : Made::NotHere;
}

Identity identity(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return Identity();
    return Identity{info.st_mode, info.st_ino, info.st_rdev};
}

bool isFifo(const QString& path)
{
    return S_ISFIFO(identity(path).mode);
}

} // namespace HostileFiles
