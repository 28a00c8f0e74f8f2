/*
 * Renders HTML into PDF bytes held in memory. The text is laid out once as one tall document,
 * measured in the writer's pixels and divided into pages of the body's height. Each page is then
 * painted through a shifted and clipped window between its header and footer.
 */
#include "report/reportpdf.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QCoreApplication>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>

namespace {

constexpr int kResolution = 300;
constexpr double kMarginMm = 15.0;
constexpr int kTextPoints = 8;
constexpr int kHeaderPoints = 8;

// Drops the fraction: at 300 dots per inch 8 mm is 94.49 pixels and gives 94, and 2 mm gives 23.
int pixels(double millimetres)
{
    return int(millimetres / 25.4 * kResolution);
}

} // namespace

namespace ReportPdf {

QByteArray render(const QString& html, const QString& header, const QString& title)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // Writer and painter live in an inner block because the PDF is completed only when they
        // end, which must happen before the buffer is read.
        QPdfWriter writer(&buffer);
        writer.setResolution(kResolution);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm), QPageLayout::Millimeter));
        writer.setTitle(title);
        writer.setCreator(QCoreApplication::applicationName());

        const int width = writer.width();
        const int headerHeight = pixels(8.0);
        const int footerHeight = pixels(8.0);
        const int bodyHeight = writer.height() - headerHeight - footerHeight;

        QTextDocument document;
        // Makes the layout measure fonts at the writer's resolution; with screen metrics the text
        // would come out far too small on the page.
        document.documentLayout()->setPaintDevice(&writer);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSize(kTextPoints);
        document.setDefaultFont(font);
        document.setDocumentMargin(0);
        document.setHtml(html);
        document.setPageSize(QSizeF(width, bodyHeight));
        const int pages = document.pageCount();

        QFont headerFont(font);
        headerFont.setPointSize(kHeaderPoints);
        QPainter painter(&writer);
        for (int page = 0; page < pages; ++page) {
            // The painter starts on an open first page, so a new page here for page 0 would leave
            // a blank sheet in front.
            if (page > 0)
                writer.newPage();
            painter.setFont(headerFont);
            painter.drawText(QRect(0, 0, width, headerHeight), Qt::AlignLeft | Qt::AlignTop, header);
            painter.drawLine(0, headerHeight - pixels(2.0), width, headerHeight - pixels(2.0));
            painter.drawText(QRect(0, headerHeight + bodyHeight, width, footerHeight), Qt::AlignHCenter | Qt::AlignBottom,
                             QCoreApplication::translate("ReportPdf", "Страница %1 из %2").arg(page + 1).arg(pages));

            painter.save();
            // Page index 1 shows document rows from bodyHeight to 2 * bodyHeight, and the shift
            // puts the first of them at headerHeight on the paper. The clip is set after the
            // shift, so it is in document coordinates.
            painter.translate(0, headerHeight - page * bodyHeight);
            const QRectF shown(0, page * bodyHeight, width, bodyHeight);
            painter.setClipRect(shown);
            QAbstractTextDocumentLayout::PaintContext context;
            context.clip = shown;
            document.documentLayout()->draw(&painter, context);
            painter.restore();
        }
    }
    return buffer.data();
}

} // namespace ReportPdf
