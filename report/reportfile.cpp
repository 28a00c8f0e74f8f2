/*
 * Chooses the report's format by the file name, builds the whole report in memory and hands the
 * bytes to RegularFile. The HTML text is the source of both formats: it is either encoded as it
 * stands or laid out as PDF.
 */
#include "report/reportfile.h"

#include "report/reportpdf.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace ReportFile {

Format formatOf(const QString& fileName)
{
    // Only what follows the last dot counts: "a.pdf.html" is Html, and a name without a dot is
    // Unknown.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("pdf"))
        return Format::Pdf;
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm"))
        return Format::Html;
    return Format::Unknown;
}

QByteArray bytes(Format format, const Project& project, const ProtocolReport::Context& context)
{
    const QString html = ProtocolReport::html(project, context);
    switch (format) {
    case Format::Pdf:
        return ReportPdf::render(html, ProtocolReport::pageHeader(project, context),
                                 QCoreApplication::translate("ReportFile", "Протокол испытаний — %1")
                                     .arg(QString::fromUtf8(project.name)));
    case Format::Html:
        return html.toUtf8();
    case Format::Unknown:
        break;
    }
    return QByteArray();
}

RegularFile::WriteResult save(const QString& fileName, const Project& project, const ProtocolReport::Context& context,
                              QString* reason)
{
    const Format format = formatOf(fileName);
    // Turned away before bytes(), whose empty array for this format would otherwise be written as
    // a file. `reason` stays untouched here.
    if (format == Format::Unknown)
        return RegularFile::WriteResult::CannotOpen;
    return RegularFile::write(fileName, bytes(format, project, context), reason);
}

} // namespace ReportFile
