#pragma once

#include "model/project.h"
#include "report/protocolreport.h"
#include "storage/regularfile.h"

#include <QByteArray>
#include <QString>

// A project's report written to a file, as PDF or as HTML by the file's extension.
namespace ReportFile {

enum class Format { Pdf, Html, Unknown };

// ".pdf" or ".html"/".htm", in any letter case.
Format formatOf(const QString& fileName);

QByteArray bytes(Format format, const Project& project, const ProtocolReport::Context& context);

// Whole or not at all, through RegularFile; nothing is written for an unknown format (CannotOpen).
// `reason`, when given, receives the system's reason for a failure.
RegularFile::WriteResult save(const QString& fileName, const Project& project, const ProtocolReport::Context& context,
                              QString* reason = nullptr);

} // namespace ReportFile
