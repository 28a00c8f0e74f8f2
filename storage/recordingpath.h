#pragma once

#include <QString>

// Where a project file keeps a COMTRADE test's recording. A recording in the project's folder
// or below it is also kept relative to that folder, so that the folder can be moved or copied
// to another computer (the bench PC) with its recordings; one anywhere else is kept only as
// the absolute path it always was.
namespace RecordingPath {

// The recording's path relative to the folder ("rec/fault.cfg") where it lies in the folder or
// below; empty where it lies elsewhere (a parent folder, another drive) or either is empty.
QString relativeTo(const QString& folder, const QString& recording);

// The recording a project read from `folder` plays: the relative path against the folder
// where the file says one and that file is there or the absolute one is not (the folder
// moved); the absolute path as written otherwise (a file copied away from its recordings,
// an older file, a recording kept elsewhere).
QString resolve(const QString& folder, const QString& absolute, const QString& relative);

} // namespace RecordingPath
