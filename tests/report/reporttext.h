#pragma once

// The text of a PDF as pdftotext (poppler-utils) extracts it, one entry per page: what a reader
// of the file sees, found without the program's own code.

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace ReportText {

inline bool available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
}

// Empty when pdftotext failed; pages are separated by form feeds in its output.
inline QStringList pages(const QString& pdfPath)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), QStringLiteral("-layout"), pdfPath,
                                              QStringLiteral("-")});
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    QStringList pages = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\f'));
    // The last page ends with a form feed too.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

} // namespace ReportText
