/*
 * Turns a project into encrypted bytes on disk and back. Saving goes from document text through
 * the cipher to RegularFile::write; loading reads the envelope and hands it to decode, which
 * reverses those steps. Both take the folder from the file's name. The functions keep no state
 * between calls and report the outcome through return values and optional out-parameters.
 */
#include "storage/projectfile.h"

#include "storage/projectcipher.h"
#include "storage/projectdocument.h"

#include <QFileInfo>

#include <new>

namespace {

// A relative name is resolved against the current directory: "a/b.x" opened from /home gives
// /home/a. The file need not exist yet, which a first save relies on.
QString folderOf(const QString& fileName)
{
    return QFileInfo(fileName).absolutePath();
}

} // namespace

namespace ProjectFile {

QByteArray encode(const Project& project, const ProjectCipher& cipher, const QString& folder)
{
    const QByteArray text = ProjectDocument::toStoredText(project, kMaxDocumentSize, folder);
    // Empty text means too long, so an empty result covers both that and a failed encryption.
    return text.isEmpty() ? QByteArray() : cipher.encrypt(text);
}

bool decode(const QByteArray& envelope, const ProjectCipher& cipher, Project& project, const QString& folder)
{
    // A document can describe far more than it weighs; running out of memory on one is a
    // failure to load it, not a reason to take the program down.
    try {
        return ProjectDocument::fromText(cipher.decrypt(envelope), project, folder);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Repeats the two steps of encode instead of calling it, because its empty result could not tell
// TooLarge from WriteFailed.
SaveResult save(const Project& project, const ProjectCipher& cipher, const QString& fileName, QString* reason)
{
    // Encrypted before the file is touched: an envelope that cannot be made must not cost the
    // previous file.
    const QByteArray text = ProjectDocument::toStoredText(project, kMaxDocumentSize, folderOf(fileName));
    if (text.isEmpty())
        return SaveResult::TooLarge;
    const QByteArray envelope = cipher.encrypt(text);
    if (envelope.isEmpty())
        return SaveResult::WriteFailed;
    switch (RegularFile::write(fileName, envelope, reason)) {
    case RegularFile::WriteResult::Written:
        return SaveResult::Saved;
    case RegularFile::WriteResult::CannotOpen:
        return SaveResult::CannotOpen;
    case RegularFile::WriteResult::NotRegularFile:
        return SaveResult::NotRegularFile;
    case RegularFile::WriteResult::WriteFailed:
        break;
    }
    return SaveResult::WriteFailed;
}

QString describe(SaveResult result, const QString& fileName, const QString& reason)
{
    switch (result) {
    case SaveResult::Saved:
        break;
    case SaveResult::CannotOpen:
        return RegularFile::describe(RegularFile::WriteResult::CannotOpen, fileName, reason);
    case SaveResult::NotRegularFile:
        return RegularFile::describe(RegularFile::WriteResult::NotRegularFile, fileName, reason);
    case SaveResult::WriteFailed:
        return RegularFile::describe(RegularFile::WriteResult::WriteFailed, fileName, reason);
    case SaveResult::TooLarge:
        // Both values go into one arg call, so a file name that itself contains "%2" is not
        // substituted again.
        return QStringLiteral("cannot write %1: the project's document would be longer than %2 bytes, the most a "
                              "project file can hold; what was there before is left as it was")
            .arg(fileName, QString::number(kMaxDocumentSize));
    }
    return QString();
}

LoadResult load(const QString& fileName, const ProjectCipher& cipher, Project& project, RegularFile::ReadResult* read)
{
    QByteArray envelope;
    const RegularFile::ReadResult result = RegularFile::read(fileName, kMaxFileSize, envelope);
    // Set before the switch, so the caller also learns the cause when loading stops early.
    if (read)
        *read = result;
    switch (result) {
    case RegularFile::ReadResult::Read:
        break;
    case RegularFile::ReadResult::CannotOpen:
    case RegularFile::ReadResult::NotRegularFile:
        return LoadResult::CannotOpen;
    // No valid envelope exceeds kMaxFileSize, the inflated limit plus 23 bytes, so a longer file
    // counts as damaged.
    case RegularFile::ReadResult::TooLarge:
        return LoadResult::Damaged;
    }
    return decode(envelope, cipher, project, folderOf(fileName)) ? LoadResult::Loaded : LoadResult::Damaged;
}

} // namespace ProjectFile
