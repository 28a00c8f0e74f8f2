#pragma once

#include "model/project.h"
#include "report/benchdescription.h"

#include <QDateTime>
#include <QString>

// The test report of a project in HTML, in Russian: when it was made, the bench, the project's
// settings, a summary of every test, then each test on a page of its own with its steps
// (values, phases, durations, harmonics), its results, the assessment of every step with its
// verdict, and the counts of passed, failed and unassessed steps. The same text becomes the PDF
// (ReportPdf) and the HTML file for a word processor.
namespace ProtocolReport {

struct Context {
    QString projectFile; // empty for a project not saved yet
    QDateTime madeAt;
    BenchDescription bench;
};

QString html(const Project& project, const Context& context);

// The line at the top of every page of the PDF: the title and the project's name.
QString pageHeader(const Project& project, const Context& context);

} // namespace ProtocolReport
