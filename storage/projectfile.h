#pragma once

#include "model/project.h"
#include "storage/projectcipher.h"
#include "storage/regularfile.h"

#include <QByteArray>
#include <QString>


// A project file: the cipher's envelope around the project's JSON document. The functions
// report failures as values, so the window decides which message box to show.
namespace ProjectFile {

enum class SaveResult {
    Saved,
    CannotOpen,     // the file cannot be opened for writing
    NotRegularFile, // the name is taken by a pipe, a device or a socket, which is left as it is
    WriteFailed,    // nothing, or not everything, was stored; the previous file is left as it was
    TooLarge,       // the document is longer than kMaxDocumentSize even in compact form; nothing written
};

enum class LoadResult {
    Loaded,
    CannotOpen, // the file cannot be opened for reading
    Damaged,    // wrong key, damaged file, not an envelope or not JSON
};

// Version, flags, random byte and the largest integrity field around the largest payload the
// cipher will inflate: the longest a project file can be.
constexpr qint64 kMaxFileSize = ProjectCipher::kMaxInflatedSize + 2 + 1 + 20;

// The longest document a project file may hold: what the reader inflates.
constexpr qint64 kMaxDocumentSize = ProjectCipher::kMaxInflatedSize;

// The envelope of the project's document; empty when the cipher cannot encrypt or the document
// is longer than kMaxDocumentSize.
// `folder` is where the file goes or was read from: recordings beside it are kept relative to it
// as well (ProjectDocument); save and load take it from the file's name.
QByteArray encode(const Project& project, const ProjectCipher& cipher, const QString& folder = QString());
// Fills the project only when the envelope holds a project document.
bool decode(const QByteArray& envelope, const ProjectCipher& cipher, Project& project,
            const QString& folder = QString());

// The previous content of the file survives any failure: the new one replaces it only once it
// has been written whole. `reason`, when given, receives the system's reason for a failed write.
SaveResult save(const Project& project, const ProjectCipher& cipher, const QString& fileName,
                QString* reason = nullptr);
// The command-line tool's English text for a save that failed, naming the file, the system's
// reason and, for TooLarge, the limit.
QString describe(SaveResult result, const QString& fileName, const QString& reason = QString());

// The project is changed only on Loaded. A file that is not a regular file is CannotOpen and one
// longer than kMaxFileSize is Damaged, both without being read; `read`, when given, tells which.
LoadResult load(const QString& fileName, const ProjectCipher& cipher, Project& project,
                RegularFile::ReadResult* read = nullptr);

} // namespace ProjectFile
