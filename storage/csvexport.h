#pragma once

#include "model/project.h"
#include "storage/regularfile.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>

// The one-way export of a project to a comma-separated file for a spreadsheet: the settings,
// then every manual test with its steps, harmonics and block-contact results, and every pickup
// search with what it found. Nothing reads
// these files back.
//
// The bytes are fixed whatever the platform: code page 1251 and CR LF after every line, also
// between the records inside a quoted result cell, as RFC 4180 has it. The export time is the
// one thing that changes from one export to the next, so it comes in as a finished first line.
namespace CsvExport {

// The first line: the locale's long form of the date and time with everything up to its last
// comma and the blank after it removed (in most locales that drops the weekday).
QString dateLine(const QDateTime& when, const QLocale& locale);

// "DDMMYY-name.csv" from the date and the project name. A path separator in the name would
// send the file into another directory, so it becomes "_".
QString proposedFileName(const QDate& date, const QByteArray& projectName);

// The whole file. Manual tests and pickup searches are written; COMTRADE tests and tests
// without a signal are skipped.
QByteArray encode(const Project& project, const QString& dateLine);

// Writes the file whole or not at all: whatever was there before stays when it fails, and a
// pipe or a device of that name is refused. `reason`, when given, receives the system's reason
// for a failure.
RegularFile::WriteResult save(const Project& project, const QString& dateLine, const QString& fileName,
                              QString* reason = nullptr);

} // namespace CsvExport
