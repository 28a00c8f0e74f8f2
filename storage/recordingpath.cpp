/*
 * Converts a recording's path to one relative to the project's folder and back again. Only the way
 * back asks the disk which files exist; the other works on the paths alone.
 */
#include "storage/recordingpath.h"

#include <QDir>
#include <QFileInfo>

namespace RecordingPath {

QString relativeTo(const QString& folder, const QString& recording)
{
    if (folder.isEmpty() || recording.isEmpty())
        return QString();
    const QString relative = QDir(QFileInfo(folder).absoluteFilePath()).relativeFilePath(QFileInfo(recording).absoluteFilePath());
    // Outside the folder the path climbs out of it, or stays absolute (another drive).
    if (relative.isEmpty() || relative == QLatin1String(".") || relative == QLatin1String("..")
        || relative.startsWith(QLatin1String("../")) || QDir::isAbsolutePath(relative))
        return QString();
    return relative;
}

QString resolve(const QString& folder, const QString& absolute, const QString& relative)
{
    if (folder.isEmpty() || relative.isEmpty() || QDir::isAbsolutePath(relative))
        return absolute;
    const QString beside = QDir::cleanPath(QDir(folder).absoluteFilePath(relative));
    // The absolute path wins only when its file exists and the one beside the project does not;
    // with both missing, the path in the folder is returned.
    if (absolute.isEmpty() || QFileInfo::exists(beside) || !QFileInfo::exists(absolute))
        return beside;
    return absolute;
}

} // namespace RecordingPath
