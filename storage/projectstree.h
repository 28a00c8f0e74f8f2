#pragma once

#include "storage/projectfile.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class ProjectCipher;

// What the projects tree shows of a directory: its project files, each with its UUID and the
// names of its tests, read as the program opens a project.
namespace ProjectsTree {

struct ProjectEntry {
    QString fileName;      // with extension, as the tree shows it
    QString filePath;      // absolute
    ProjectFile::LoadResult result = ProjectFile::LoadResult::Loaded;
    QString uuid;          // empty unless the file was read, or when it has none
    QStringList testNames; // in file order; empty unless the file was read
};

struct Folder {
    QString name; // the last component of the directory's path
    std::vector<ProjectEntry> projects; // the "*.prj" files, sorted by name
};

// None when the directory does not exist. A file that cannot be read is still listed, with the
// reason. Only regular files are opened: a pipe or a device with a project's name (or a link to
// one) would block the reading or never end, and is reported as not openable.
std::optional<Folder> read(const QString& directory, const ProjectCipher& cipher);

} // namespace ProjectsTree
