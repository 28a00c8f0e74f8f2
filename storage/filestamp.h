#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// A file as the program last read or wrote it: its size, its modification time and the SHA-256
// of its content. Before a file is written over, its stamp now is compared with that one, so a
// change another program made since is not lost without a word.
struct FileStamp {
    bool readable = false; // false: missing, unreadable, not a regular file or longer than asked
    qint64 size = 0;
    QDateTime modified;
    QByteArray digest;

    // Reads the whole file (at most maxSize bytes).
    static FileStamp of(const QString& fileName, qint64 maxSize);

    bool operator==(const FileStamp& other) const;
    bool operator!=(const FileStamp& other) const { return !(*this == other); }
};
