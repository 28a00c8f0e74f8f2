/*
 * Lists a directory's "*.prj" files and loads each one to collect its UUID and test names. A file
 * that fails to load stays in the list with its result and without those details, so it does not
 * hide the others.
 */
#include "storage/projectstree.h"

#include "storage/projectcipher.h"

#include <QDir>
#include <QFileInfo>

namespace ProjectsTree {

std::optional<Folder> read(const QString& directory, const ProjectCipher& cipher)
{
    const QDir dir(directory);
    // QDir takes an empty path as the current directory, which would then be listed by mistake.
    if (directory.isEmpty() || !dir.exists())
        return std::nullopt;

    Folder folder;
    folder.name = dir.dirName();
    const QFileInfoList files =
        dir.entryInfoList({QStringLiteral("*.prj")}, QDir::Files, QDir::Name);
    for (const QFileInfo& file : files) {
        ProjectEntry entry;
        entry.fileName = file.fileName();
        entry.filePath = file.absoluteFilePath();
        // A link that resolves to a pipe or a device still passes the listing's file filter.
        const QFileInfo target(file.canonicalFilePath());
        Project project;
        // The canonical path is empty for a file gone since the listing, which therefore counts as
        // CannotOpen too.
        entry.result = target.isFile() ? ProjectFile::load(entry.filePath, cipher, project)
                                       : ProjectFile::LoadResult::CannotOpen;
        if (entry.result == ProjectFile::LoadResult::Loaded) {
            entry.uuid = project.uuid;
            for (const Test& test : project.tests)
                entry.testNames << QString::fromUtf8(test.name);
        }
        folder.projects.push_back(entry);
    }
    return folder;
}

} // namespace ProjectsTree
