#pragma once

#include "storage/projectfile.h"
#include "storage/regularfile.h"

#include <QString>

class QWidget;

// The boxes of a file the window could not write: which file, the system's reason, and that
// what was there before is left as it was. Nothing is shown for a file that was written.
namespace WriteFailure {

void show(QWidget* parent, RegularFile::WriteResult result, const QString& fileName, const QString& reason);
void show(QWidget* parent, ProjectFile::SaveResult result, const QString& fileName, const QString& reason);
// A pipe, a device or a socket where a file was to be written.
void showNotRegularFile(QWidget* parent);
// An output that would be written over the file it is made from (the open project's file).
void showWouldOverwriteSource(QWidget* parent, const QString& fileName);

} // namespace WriteFailure
