#include "storage/projectfile.h"

#include "storage/projectcipher.h"
#include "storage/projectdocument.h"

#include <new>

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
    switch (RegularFile::write(fileName, envelope)) {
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

LoadResult load(const QString& fileName, const ProjectCipher& cipher, Project& project, RegularFile::ReadResult* read)
{
    QByteArray envelope;
    const RegularFile::ReadResult result = RegularFile::read(fileName, kMaxFileSize, envelope);
    if (read)
        *read = result;
    switch (result) {
    case RegularFile::ReadResult::Read:
        break;
    case RegularFile::ReadResult::CannotOpen:
    case RegularFile::ReadResult::NotRegularFile:
        return LoadResult::CannotOpen;
    case RegularFile::ReadResult::TooLarge:
        return LoadResult::Damaged;
    }
    return decode(envelope, cipher, project) ? LoadResult::Loaded : LoadResult::Damaged;
}

} // namespace ProjectFile
