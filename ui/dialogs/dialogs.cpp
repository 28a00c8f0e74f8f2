/*
 * Shows Qt's message boxes and file pickers through virtual methods of whichever object gDialogs
 * points to. Callers fetch that object with instance() and block in the call until the user has
 * answered. setInstance() redirects the calls that fetch the object afterwards, while a reference
 * fetched earlier still leads to the old one.
 */
#include "ui/dialogs/dialogs.h"

#include <QDialog>
#include <QPushButton>
#include <QFileDialog>

namespace {

Dialogs gRealDialogs;
// Not null at any time: setInstance() turns a null into the built-in object, so instance()
// dereferences it without a check.
Dialogs* gDialogs = &gRealDialogs;

} // namespace

Dialogs& Dialogs::instance()
{
    return *gDialogs;
}

void Dialogs::setInstance(Dialogs* dialogs)
{
    // Only the address is kept, so a replacement must stay alive until another call here takes it
    // out.
    gDialogs = dialogs ? dialogs : &gRealDialogs;
}

void Dialogs::critical(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox::critical(parent, title, text, QMessageBox::Ok);
}

void Dialogs::critical(QWidget* parent, const QString& title, const QString& text, const QString& details)
{
    // The short overload is called virtually, so a replacement that overrides it receives these
    // calls too.
    if (details.isEmpty()) {
        critical(parent, title, text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, parent);
    // The toolkit's own button shows it, named in Russian by its translation (app/qttranslations).
    box.setDetailedText(details);
    box.exec();
}

void Dialogs::information(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox::information(parent, title, text, QMessageBox::Ok);
}

void Dialogs::about(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox::about(parent, title, text);
}

QMessageBox::StandardButton Dialogs::question(QWidget* parent, const QString& title, const QString& text,
                                              QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton defaultButton)
{
    return QMessageBox::question(parent, title, text, buttons, defaultButton);
}

int Dialogs::choose(QWidget* parent, const QString& title, const QString& text, const QStringList& answers)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    QList<QAbstractButton*> buttons;
    for (int i = 0; i < answers.size(); ++i)
        buttons.append(box.addButton(answers.at(i), i + 1 == answers.size() ? QMessageBox::RejectRole
                                                                             : QMessageBox::AcceptRole));
    if (!buttons.isEmpty())
        box.setEscapeButton(buttons.last());
    box.exec();
    // The position in the list, filled in the order of the answers, gives the result, however the
    // platform arranges the buttons on screen.
    const int chosen = buttons.indexOf(box.clickedButton());
    // A button outside the list counts as the last answer; with no answers at all the result is
    // -1.
    return chosen < 0 ? answers.size() - 1 : chosen;
}

QString Dialogs::openFileName(QWidget* parent, const QString& caption, const QString& directory,
                              const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, directory, filter);
}

QString Dialogs::saveFileName(QWidget* parent, const SaveRequest& request)
{
    if (request.acceptLabel.isEmpty() && request.defaultSuffix.isEmpty())
        return QFileDialog::getSaveFileName(parent, request.caption, request.directory, request.filter);
    QFileDialog dialog(parent, request.caption, request.directory, request.filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    if (!request.acceptLabel.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, request.acceptLabel);
    if (!request.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.defaultSuffix);
    // Cancelling gives an empty string, as the static call above does.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

QString Dialogs::existingDirectory(QWidget* parent, const QString& caption, const QString& directory)
{
    return QFileDialog::getExistingDirectory(parent, caption, directory, QFileDialog::ShowDirsOnly);
}

int Dialogs::run(QDialog& dialog)
{
    return dialog.exec();
}
