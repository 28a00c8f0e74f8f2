#pragma once

// A small file system of the test's own (tmpfs), which the test fills to the last byte, so that
// writers meet a full disk as users do: the file opens, and the bytes do not fit. Mounting
// needs the right to mount (root, as in the build containers); without it a test skips.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

class FullDisk {
public:
    FullDisk()
    {
        mMounted = mDir.isValid()
                   && ::mount("tmpfs", mDir.path().toLocal8Bit().constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                              "size=1m")
                          == 0;
    }
    ~FullDisk()
    {
        if (mMounted)
            ::umount2(mDir.path().toLocal8Bit().constData(), MNT_DETACH);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    bool mounted() const { return mMounted; }
    QString path(const QString& name) const { return mDir.filePath(name); }

    // Takes every byte that is left with a file of its own; false when it could not.
    bool fill() const
    {
        const int fd = ::open(path(QStringLiteral(".filler")).toLocal8Bit().constData(),
                              O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        // Whole blocks while they fit, then byte by byte up to the last one.
        const QByteArray block(4096, 'x');
        while (::write(fd, block.constData(), size_t(block.size())) == block.size()) {
        }
        ssize_t written = 0;
        do
            written = ::write(fd, block.constData(), 1);
        while (written == 1);
        const bool full = written < 0 && errno == ENOSPC;
        ::close(fd);
        return full;
    }

private:
    QTemporaryDir mDir;
    bool mMounted = false;
};
