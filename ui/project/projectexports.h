#pragma once

#include "report/benchdescription.h"

#include <QString>

class Project;
class QWidget;

// The files made from the open project beside its own: the CSV export and the test report. Each
// asks for its file name (through the dialogs' seam) and tells why nothing was written; the
// project's own file (`projectFile`) is never written over.
namespace ProjectExports {

void exportCsv(QWidget* parent, const Project& project, const QString& projectFile);
// `bench`: what the last hardware report found, described in the report.
void saveReport(QWidget* parent, const Project& project, const QString& projectFile, const BenchDescription& bench);

} // namespace ProjectExports
