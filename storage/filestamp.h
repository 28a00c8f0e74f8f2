#pragma once

#include <QByteArray>
#include <QString>

// A file as the program last read or wrote it: its size and the SHA-256 of its content. Before a
// file is written over, its stamp now is compared with that one, so a change another program
// made since is not lost without a word. The modification time is not compared: a file only
// touched since (a backup or synchronising tool) holds nothing that writing over it would lose.
struct FileStamp {
    bool readable = false; // false: missing, unreadable, not a regular file or longer than asked
    qint64 size = 0;
    QByteArray digest;

    // Reads the whole file (at most maxSize bytes).
    static FileStamp of(const QString& fileName, qint64 maxSize);

    bool operator==(const FileStamp& other) const;
    bool operator!=(const FileStamp& other) const { return !(*this == other); }
};
