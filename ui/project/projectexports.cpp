/*
 * Writes the open project out as CSV or as a PDF or HTML report. Both exports take the same path:
 * propose a name, ask for it, stop on an empty answer, refuse a target that is the project's own
 * file, then write and pass the outcome with its reason to WriteFailure. The project comes in by
 * const reference, so neither its data nor its modified state is touched here.
 */
#include "ui/project/projectexports.h"

#include "model/project.h"
#include "report/protocolreport.h"
#include "report/reportfile.h"
#include "storage/csvexport.h"
#include "storage/regularfile.h"
#include "ui/dialogs/dialogs.h"
#include "ui/project/writefailure.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>

namespace ProjectExports {

namespace {

// Free functions have no QObject::tr(), so texts are looked up under the context named here;
// translations have to use the same one.
QString tr(const char* text)
{
    return QCoreApplication::translate("ProjectExports", text);
}

} // namespace

void exportCsv(QWidget* parent, const Project& project, const QString& projectFile)
{
    if (project.tests.empty())
        return;
    // One moment serves both the proposed name and the date line, so the two agree even around
    // midnight.
    const QDateTime now = QDateTime::currentDateTime();
    Dialogs::SaveRequest request;
    request.caption = tr("Экспорт в csv");
    request.directory = QStringLiteral("./") + CsvExport::proposedFileName(now.date(), project.name);
    request.filter = tr("Comma-separated values (*.csv)");
    request.acceptLabel = tr("Экспортировать");
    request.defaultSuffix = QStringLiteral("csv");
    const QString fileName = Dialogs::instance().saveFileName(parent, request);
    if (fileName.isEmpty())
        return;
    // An export that cannot be written simply does not happen, and the user is told why nothing
    // was written.
    if (RegularFile::sameFile(fileName, projectFile)) {
        WriteFailure::showWouldOverwriteSource(parent, fileName);
        return;
    }
    QString reason;
    WriteFailure::show(parent, CsvExport::save(project, CsvExport::dateLine(now, QLocale()), fileName, &reason),
                       fileName, reason);
}

void saveReport(QWidget* parent, const Project& project, const QString& projectFile, const BenchDescription& bench)
{
    const QDateTime now = QDateTime::currentDateTime();
    Dialogs::SaveRequest request;
    request.caption = tr("Протокол испытаний");
    request.directory = QStringLiteral("./%1 %2.pdf")
                            .arg(tr("Протокол"), now.toString(QStringLiteral("yyyy-MM-dd")));
    request.filter = tr("PDF (*.pdf);;HTML (*.html)");
    request.acceptLabel = tr("Сохранить");
    request.defaultSuffix = QStringLiteral("pdf");
    const QString fileName = Dialogs::instance().saveFileName(parent, request);
    if (fileName.isEmpty())
        return;
    const ProtocolReport::Context context{projectFile, now, bench};
    // A name without one of the two extensions is written as PDF.
    const QString target = ReportFile::formatOf(fileName) == ReportFile::Format::Unknown
                               ? fileName + QStringLiteral(".pdf")
                               : fileName;
    // Compared only once the extension is settled, because `target`, not the name typed, is what
    // gets written.
    if (RegularFile::sameFile(target, projectFile)) {
        WriteFailure::showWouldOverwriteSource(parent, target);
        return;
    }
    QString reason;
    WriteFailure::show(parent, ReportFile::save(target, project, context, &reason), target, reason);
}

} // namespace ProjectExports
