#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

class QDialog;
class QWidget;

// Every message box and file dialog of the program goes through here, so that tests can answer
// them: a test installs its own Dialogs with setInstance() and restores the default afterwards.
class Dialogs {
public:
    // A save dialog's settings beyond the plain static call.
    struct SaveRequest {
        QString caption;
        QString directory;
        QString filter;
        QString acceptLabel;   // empty: the platform's own
        QString defaultSuffix; // appended to a name typed without one; empty: none
    };

    virtual ~Dialogs() = default;

    virtual void critical(QWidget* parent, const QString& title, const QString& text);
    // With the technical text behind the message in the box's «Подробности»; an empty one shows
    // none.
    virtual void critical(QWidget* parent, const QString& title, const QString& text, const QString& details);
    virtual void information(QWidget* parent, const QString& title, const QString& text);
    virtual void about(QWidget* parent, const QString& title, const QString& text);
    // Yes/No (or Yes/No/Cancel) questions; returns the button pressed.
    virtual QMessageBox::StandardButton question(QWidget* parent, const QString& title,
                                                 const QString& text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton defaultButton);
    // A question whose answers the caller names, the last one being the way out (Escape and the
    // window's close button); returns the index of the answer chosen.
    virtual int choose(QWidget* parent, const QString& title, const QString& text, const QStringList& answers);
    virtual QString openFileName(QWidget* parent, const QString& caption, const QString& directory,
                                 const QString& filter);
    virtual QString saveFileName(QWidget* parent, const SaveRequest& request);
    virtual QString existingDirectory(QWidget* parent, const QString& caption, const QString& directory);
    // Runs one of the program's own dialogs modally (the test object's); returns its result
    // (QDialog::Accepted or Rejected).
    virtual int run(QDialog& dialog);

    static Dialogs& instance();
    // nullptr restores the real dialogs. The caller keeps ownership.
    static void setInstance(Dialogs* dialogs);
};
