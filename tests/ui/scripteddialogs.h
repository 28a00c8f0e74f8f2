#pragma once

#include "ui/dialogs/dialogs.h"

#include <QDialog>
#include <QQueue>
#include <QStringList>

#include <functional>

// Answers the program's message boxes and file dialogs from queues, and records what was asked.
// Installed for the lifetime of the object.
class ScriptedDialogs : public Dialogs {
public:
    struct Shown {
        QString kind; // "critical", "information", "about", "question", "choice", "open", "save", "directory", "dialog"
        QString title;
        QString text; // the message; for the open dialog, its filter
        QString details{}; // a critical message's «Подробности»
    };

    ScriptedDialogs() { Dialogs::setInstance(this); }
    ~ScriptedDialogs() override { Dialogs::setInstance(nullptr); }

    QQueue<QMessageBox::StandardButton> answers; // for question(); No when empty
    QQueue<QString> fileNames;                   // for the file dialogs; "" (cancel) when empty
    QQueue<int> choices;                         // for choose(); the last answer (the way out) when empty
    QList<Shown> shown;
    QList<SaveRequest> saveRequests;
    QList<QStringList> choiceAnswers; // the answers each choose() offered
    // For run(): each answers one of the program's own dialogs as a user would and returns its
    // result; the dialog is rejected when none is left.
    QQueue<std::function<int(QDialog&)>> dialogScripts;

    void critical(QWidget*, const QString& title, const QString& text) override
    {
        shown.append({QStringLiteral("critical"), title, text});
    }
    void critical(QWidget*, const QString& title, const QString& text, const QString& details) override
    {
        shown.append({QStringLiteral("critical"), title, text, details});
    }
    void information(QWidget*, const QString& title, const QString& text) override
    {
        shown.append({QStringLiteral("information"), title, text});
    }
    void about(QWidget*, const QString& title, const QString& text) override
    {
        shown.append({QStringLiteral("about"), title, text});
    }
    QMessageBox::StandardButton question(QWidget*, const QString& title, const QString& text,
                                         QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        shown.append({QStringLiteral("question"), title, text});
        return answers.isEmpty() ? QMessageBox::No : answers.dequeue();
    }
    int choose(QWidget*, const QString& title, const QString& text, const QStringList& answers) override
    {
        shown.append({QStringLiteral("choice"), title, text});
        choiceAnswers.append(answers);
        return choices.isEmpty() ? int(answers.size()) - 1 : choices.dequeue();
    }
    QString openFileName(QWidget*, const QString& caption, const QString&, const QString& filter) override
    {
        shown.append({QStringLiteral("open"), caption, filter});
        return nextFileName();
    }
    QString saveFileName(QWidget*, const SaveRequest& request) override
    {
        shown.append({QStringLiteral("save"), request.caption, QString()});
        saveRequests.append(request);
        return nextFileName();
    }
    QString existingDirectory(QWidget*, const QString& caption, const QString&) override
    {
        shown.append({QStringLiteral("directory"), caption, QString()});
        return nextFileName();
    }

    int run(QDialog& dialog) override
    {
        shown.append({QStringLiteral("dialog"), dialog.windowTitle(), QString()});
        return dialogScripts.isEmpty() ? int(QDialog::Rejected) : dialogScripts.dequeue()(dialog);
    }

    QStringList kinds() const
    {
        QStringList result;
        for (const Shown& s : shown)
            result.append(s.kind);
        return result;
    }

private:
    QString nextFileName() { return fileNames.isEmpty() ? QString() : fileNames.dequeue(); }
};
