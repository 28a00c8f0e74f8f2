#pragma once

#include <QString>

#include <sys/types.h>

// What a hostile or unlucky user puts where a program expects a file: a pipe nobody writes to or
// reads from, a device node, a file of gigabytes that takes no room on the disk.
namespace HostileFiles {

bool makeFifo(const QString& path);
// A private node of the null device; false where this process may not make device nodes.
bool makeNullDevice(const QString& path);
// A file of `size` bytes made of one hole.
bool makeSparse(const QString& path, qint64 size);

enum class Made { Yes, NotHere, Failed };
// What a data row names: "fifo", "null node" or "sparse" (2 GiB) is made at `path`; any other
// kind is a path that exists already ("/dev/zero") and is used as it is. NotHere when this
// process may not make it, or the device does not exist.
Made make(const QString& kind, const QString& path);

// What the name itself is (a link is not followed), to show that nothing replaced it.
struct Identity {
    mode_t mode = 0;
    ino_t inode = 0;
    dev_t device = 0; // the device a node stands for
    bool operator==(const Identity& other) const
    {
        return mode == other.mode && inode == other.inode && device == other.device;
    }
};
Identity identity(const QString& path);
bool isFifo(const QString& path);

} // namespace HostileFiles
