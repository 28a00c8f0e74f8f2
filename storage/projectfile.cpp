#include "storage/projectfile.h"

#include "storage/projectcipher.h"
#include "storage/projectdocument.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <new>

namespace {

// Version, flags, random byte and the largest integrity field around the largest payload the
// cipher will inflate. Anything longer is not a project file, and a device that never ends
// (a pipe, /dev/zero) is not read without end.
constexpr qint64 kMaxEnvelopeSize = ProjectCipher::kMaxInflatedSize + 2 + 1 + 20;
constexpr qint64 kReadChunk = 1024 * 1024;

} // namespace

namespace ProjectFile {

QByteArray encode(const Project& project, const ProjectCipher& cipher)
{
    return cipher.encrypt(ProjectDocument::toText(project));
}

bool decode(const QByteArray& envelope, const ProjectCipher& cipher, Project& project)
{
    // A document can describe far more than it weighs; running out of memory on one is a
    // failure to load it, not a reason to take the program down.
    try {
        return ProjectDocument::fromText(cipher.decrypt(envelope), project);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

SaveResult save(const Project& project, const ProjectCipher& cipher, const QString& fileName)
{
    // Encrypted before the file is touched: an envelope that cannot be made must not cost the
    // previous file.
    const QByteArray envelope = encode(project, cipher);
    if (envelope.isEmpty())
        return SaveResult::WriteFailed;

    // Devices and pipes are written in place: replacing them by a renamed temporary file would
    // swap a device node for a regular file.
    const QFileInfo target(fileName);
    if (target.exists() && !target.isFile() && !target.isDir()) {
        QFile file(fileName);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return SaveResult::CannotOpen;
        return file.write(envelope) == envelope.size() ? SaveResult::Saved : SaveResult::WriteFailed;
    }

    QSaveFile file(fileName);
    // A directory that cannot hold the temporary file may still hold a writable project file.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        return SaveResult::CannotOpen;
    // Without a commit the temporary file is discarded and the previous file stays.
    if (file.write(envelope) != envelope.size())
        return SaveResult::WriteFailed;
    return file.commit() ? SaveResult::Saved : SaveResult::WriteFailed;
}

LoadResult load(const QString& fileName, const ProjectCipher& cipher, Project& project)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return LoadResult::CannotOpen;
    QByteArray envelope;
    while (envelope.size() <= kMaxEnvelopeSize) {
        const QByteArray chunk = file.read(kReadChunk);
        if (chunk.isEmpty())
            break;
        envelope += chunk;
    }
    if (envelope.size() > kMaxEnvelopeSize)
        return LoadResult::Damaged;
    return decode(envelope, cipher, project) ? LoadResult::Loaded : LoadResult::Damaged;
}

} // namespace ProjectFile
