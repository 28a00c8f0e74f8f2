#pragma once

#include "model/project.h"
#include "storage/filestamp.h"
#include "storage/projectcipher.h"
#include "storage/projectfile.h"

#include <QMessageBox>
#include <QObject>
#include <QString>

class QWidget;

// Decides the open project's file, its unsaved-changes mark and title, and when it is saved, replaced or recovered.
class ProjectSession : public QObject {
    Q_OBJECT

public:
    enum class Outcome { Cancelled, Failed, Done };
    enum class Restored { Nothing, FromFile, FromAutosaveCopy };

    // Message boxes and file dialogs open over `dialogParent` (none in tests).
    explicit ProjectSession(QWidget* dialogParent = nullptr, QObject* parent = nullptr);

    Project& project() { return mProject; }
    const Project& project() const { return mProject; }
    const ProjectCipher& cipher() const { return mCipher; }
    // Empty for a project that was never saved or opened.
    const QString& fileName() const { return mFileName; }
    bool isModified() const { return mModified; }
    QString title() const { return mTitle; }
    // The debounce time the window reads the contact with: a project opened keeps the results
    // read as they would be read here.
    void setResultDebounce(double seconds) { mResultDebounce = seconds; }

    // The "*" at the end of the title follows the mark; modifiedSet is emitted on every call.
    void setModified(bool modified);
    // The settings dialog may have renamed the project: the title is made anew, with its "*".
    void settingsChanged();
    // "Экспорт в csv" has something to write: a manual test or a pickup search.
    bool exportable() const;

    // At start-up: the autosave copy beside the last project file, else the file itself. A
    // project recovered from its copy counts as modified.
    Restored restore(const QString& lastFileName);
    // The save-changes question and, on Yes, the save; false on Cancel or a failed save.
    bool confirmReplace();
    // Replaces the project by a new one; false when the user cancelled.
    bool createNew();
    // Asks for a project file and opens it.
    Outcome open();
    // Opens the file, the user having been asked already.
    Outcome openFile(const QString& fileName);
    void save();
    void saveAs();
    // Closing the window: the question "перед выходом", the save on Yes, and the autosave copy
    // given up on No. False when the window has to stay.
    bool mayClose();
    // Writes the autosave copy of a modified project that has a file.
    void autosave();

    // The name chosen in the save dialog, with ".prj" appended unless it ends so already; empty
    // when the dialog was cancelled.
    QString askSaveFileName();
    // The boxes a failed read shows; nothing for a loaded file.
    static void reportLoadFailure(QWidget* parent, ProjectFile::LoadResult result);

signals:
    void titleChanged(const QString& title);
    void modifiedSet(bool modified);
    // The open project is about to be replaced: nothing may point into it any more.
    void aboutToReplaceProject();

private:
    QString projectTitle() const;
    QString fileTitle() const;
    void setTitle(const QString& title);
    QMessageBox::StandardButton askSaveChanges(bool exiting);
    QMessageBox::StandardButton saveIfConfirmed(QMessageBox::StandardButton answer);
    bool saveTo(const QString& fileName);
    // Saves over the project's own file, asking first when another program changed it since it
    // was opened or saved here: Yes when saved (there or, chosen instead, under a name asked
    // for, which becomes the project's file when `adoptNewName`), Cancel otherwise.
    QMessageBox::StandardButton saveOverOwnFile(bool adoptNewName);
    bool loadFrom(const QString& fileName);
    // The file as this session last read or wrote it.
    void stampFile();
    bool saveUnderNewName();
    void removeAutosaveCopy();

    QWidget* dialogParent;
    ProjectCipher mCipher;
    Project mProject;
    QString mFileName;
    FileStamp mStamp;
    bool mModified = false;
    QString mTitle;
    double mResultDebounce = 0.0;
};
