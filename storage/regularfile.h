#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>

#include <optional>

// Whole-file reads and writes where a regular file is meant: every file the program or its
// command-line tool reads as input or writes as output goes through here.
//
// A pipe, a device or a socket is refused before anything is read from it or replaced: a pipe
// blocks the reader (or the writer) for as long as nobody is at the other end, /dev/zero never
// ends, and saving through a renamed temporary file would turn a device node into a regular
// file. A symbolic link is followed, as the user who named it means.
namespace RegularFile {

enum class ReadResult {
    Read,
    CannotOpen,     // missing, unreadable, or a folder
    NotRegularFile, // a pipe, a device or a socket
    TooLarge,       // longer than the most a valid file of its kind can be
};

enum class WriteResult {
    Written,
    CannotOpen,     // the file (or the folder it goes to) cannot be opened for writing
    NotRegularFile, // the name is taken by a pipe, a device or a socket, which is left as it is
    WriteFailed,    // not everything was stored; whatever was there before is left as it was
};

// Reads the whole file, at most maxSize bytes; anything longer is TooLarge. `bytes` is set only
// on Read.
ReadResult read(const QString& fileName, qint64 maxSize, QByteArray& bytes);

// True when the name exists and is neither a regular file nor a folder (a folder cannot be
// opened for writing anyway, so it is CannotOpen).
bool isRefusedTarget(const QString& fileName);

// A file written piece by piece that replaces the old one only once every piece is stored: the
// first failure (opening, a write, the flush, the sync or the rename) is kept, and after it
// nothing is committed. Destroyed without commit(), it leaves the old file as it was.
class Writer {
public:
    explicit Writer(const QString& fileName);
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    WriteResult open();
    void write(const QByteArray& bytes);
    WriteResult commit();
    // The system's reason for the failure ("No space left on device"); empty when there was none.
    const QString& reason() const { return mReason; }

private:
    void fail(const QString& reason);
    void restoreOldContent();

    QString mFileName;
    QSaveFile mFile;
    bool mFailed = false;
    QString mReason;
    bool mInPlace = false;
    QByteArray mOldContent;
};

// Replaces the file's content with `bytes` only once they are written whole. A folder that
// cannot take the temporary file may still hold a writable file, which is then written in place
// (and given its old content back when that fails). `reason`, when given, receives the system's
// reason for a failure.
WriteResult write(const QString& fileName, const QByteArray& bytes, QString* reason = nullptr);

// True when both names lead to one file, through links (symbolic or hard) and "..": the output,
// which need not exist yet, would be written over the input.
bool sameFile(const QString& output, const QString& input);

// Where writes fail, as a full disk fails them, for tests that have no full disk at hand.
enum class Stage { Open, Write, Flush, Commit };
// Every write from now on fails at `stage`, with the full disk's reason; std::nullopt ends it.
void failWritesAt(std::optional<Stage> stage);

// The English texts of the command-line tool, naming the file and, for TooLarge, the limit and
// what it is the limit of ("a project file"); `reason` is the system's, when there is one.
QString describe(ReadResult result, const QString& fileName, qint64 maxSize, const QString& kind);
QString describe(WriteResult result, const QString& fileName, const QString& reason = QString());

} // namespace RegularFile
