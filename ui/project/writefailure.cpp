/*
 * Turns the result of a write into a critical message box, and shows nothing when the write
 * succeeded, so a caller can pass on whatever result it got. The results of saving a project that
 * match those of a plain file go through the plain-file overload and share its texts; only an
 * oversized project has a text of its own. The warning about overwriting the open project's file
 * belongs to no result and is called directly.
 */
#include "ui/project/writefailure.h"

#include "ui/dialogs/dialogs.h"

#include <QCoreApplication>
#include <QDir>

namespace {

// These are free functions with no QObject::tr() to inherit, so the translation context is named
// here.
QString tr(const char* text)
{
    return QCoreApplication::translate("WriteFailure", text);
}

// A reason "disk full" becomes ": disk full", ready to be appended to a sentence; an empty one
// adds nothing, not even the colon.
QString because(const QString& reason)
{
    return reason.isEmpty() ? QString() : QStringLiteral(": %1").arg(reason);
}

} // namespace

namespace WriteFailure {

void show(QWidget* parent, RegularFile::WriteResult result, const QString& fileName, const QString& reason)
{
    const QString file = QDir::toNativeSeparators(fileName);
    switch (result) {
    case RegularFile::WriteResult::Written:
        break;
    case RegularFile::WriteResult::CannotOpen:
        Dialogs::instance().critical(parent, tr("Ошибка открытия файла"),
                                     tr("Невозможно открыть файл") + QStringLiteral("\n\n") + file + because(reason));
        break;
    case RegularFile::WriteResult::NotRegularFile:
        showNotRegularFile(parent);
        break;
    case RegularFile::WriteResult::WriteFailed:
        // Both values go into one arg() call, which replaces the markers in a single pass: a file
        // named "a%2.prj" keeps its "%2", where chained calls would put the reason there.
        Dialogs::instance().critical(parent, tr("Ошибка записи файла"),
                                     tr("Невозможно записать файл %1 целиком%2. Прежнее содержимое файла оставлено "
                                        "как было.")
                                         .arg(file, because(reason)));
        break;
    }
}

void show(QWidget* parent, ProjectFile::SaveResult result, const QString& fileName, const QString& reason)
{
    switch (result) {
    case ProjectFile::SaveResult::Saved:
        break;
    case ProjectFile::SaveResult::CannotOpen:
        show(parent, RegularFile::WriteResult::CannotOpen, fileName, reason);
        break;
    case ProjectFile::SaveResult::NotRegularFile:
        showNotRegularFile(parent);
        break;
    case ProjectFile::SaveResult::WriteFailed:
        show(parent, RegularFile::WriteResult::WriteFailed, fileName, reason);
        break;
    case ProjectFile::SaveResult::TooLarge:
        // The size is turned into a string because the arg() that fills several markers at once
        // takes only strings.
        Dialogs::instance().critical(
            parent, tr("Ошибка записи файла"),
            tr("Проект не записан в файл %1: его текст длиннее %2 байт — больше, чем может содержать файл проекта. "
               "Прежнее содержимое файла оставлено как было.")
                .arg(QDir::toNativeSeparators(fileName), QString::number(ProjectFile::kMaxDocumentSize)));
        break;
    }
}

void showNotRegularFile(QWidget* parent)
{
    Dialogs::instance().critical(parent, tr("Ошибка открытия файла"),
                                 tr("Невозможно записать файл: под этим именем находится не обычный файл, "
                                    "а канал, устройство или сокет. Он оставлен как есть."));
}

// This only shows the box, whose text says the file was left as it is, so the caller must not have
// written to it.
void showWouldOverwriteSource(QWidget* parent, const QString& fileName)
{
    Dialogs::instance().critical(parent, tr("Ошибка записи файла"),
                                 tr("Файл %1 — это файл открытого проекта. Он оставлен как есть; выберите другое "
                                    "имя.")
                                     .arg(QDir::toNativeSeparators(fileName)));
}

} // namespace WriteFailure
