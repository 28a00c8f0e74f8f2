#pragma once

#include "model/project.h"
#include "storage/projectcipher.h"
#include "storage/projectfile.h"

#include <QDir>
#include <QString>

// The autosave copy of a project file D/N: where it goes, how it is written, which copy a start
// recovers, and how it is removed.
//
// The copy is D/~N beside the project file. When D cannot take it, it goes to this user's
// private folder in the system's temporary folder, never to the temporary folder itself: a name
// that can be predicted there can be planted by any local user, as a link that would make the
// save overwrite another file of ours or as a pipe that would block the window. The private
// folder is made with access for this user alone, and is used only while it is a real folder
// owned by this user that nobody else may enter. In the private folder the copy's name carries
// a digest of the project file's path, so that projects of the same name in different folders
// never share a copy.
//
// An autosave copy is never a link, a pipe or a device: anything but a plain file at its name is
// refused, written over by nothing and recovered from by nothing.
class AutosaveCopy {
public:
    // tempDir is the system's temporary folder, which every user can write to.
    explicit AutosaveCopy(QString projectFileName, QString tempDir = QDir::tempPath());

    // D/~N; empty for a project without a file, as are all the names below.
    QString beside() const;
    // relvex-<user id> in the temporary folder.
    QString privateFolder() const;
    // ~<digest of the absolute path of D/N>-N in the private folder.
    QString inPrivateFolder() const;
    // Where the next copy goes: beside the file when a copy (or anything else) is already there
    // or D is writable, else into the private folder.
    QString fileName() const;
    // The copy a start-up loads instead of the project file: the plain file beside it, else the
    // one in the private folder; empty when there is none.
    QString recoverable() const;

    // Writes the copy where fileName() says. A private folder that is not safe to use is
    // CannotOpen, anything but a plain file at the copy's name NotRegularFile; both are logged
    // with the reason, and nothing is written.
    ProjectFile::SaveResult save(const Project& project, const ProjectCipher& cipher, QString* reason = nullptr) const;
    // Removes the copy wherever it is, beside and in the private folder.
    void remove() const;

private:
    // Makes the private folder when asked; empty when it may be used, else why not.
    QString privateFolderProblem(bool create) const;

    QString mProjectFileName;
    QString mTempDir;
};
