#pragma once

#include <QByteArray>
#include <QString>

// Lays a report out on A4 pages with the toolkit's own PDF writer: the text between a header
// line at the top of every page and "Страница k из n" at its foot. Needs the toolkit's GUI
// application (fonts); no screen.
namespace ReportPdf {

QByteArray render(const QString& html, const QString& header, const QString& title);

} // namespace ReportPdf
