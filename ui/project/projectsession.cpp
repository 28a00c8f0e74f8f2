/*
 * Holds the open project together with its file name, the stamp of that file, the modified flag
 * and the window title, and moves them together through new, open, save, autosave and close.
 * Replacing or closing goes through askSaveChanges() and saveIfConfirmed(), where Cancel stops
 * everything and No leaves the modified flag set as the sign that changes were given up. The
 * autosave copy is found through mFileName, so it is removed before that name changes. The stamp
 * tells whether the file on disk is still the one read or written here.
 */
#include "ui/project/projectsession.h"

#include "engine/resultreading.h"

#include "buildconfig.h"
#include "storage/autosavecopy.h"
#include "ui/dialogs/dialogs.h"
#include "ui/project/writefailure.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

QString projectFilter()
{
    return QStringLiteral("%1 (*.%2)").arg(ProjectSession::tr("Файлы проектов"), QStringLiteral("prj"));
}

void showCannotOpen(QWidget* parent)
{
    Dialogs::instance().critical(parent, ProjectSession::tr("Ошибка открытия файла"),
                                 ProjectSession::tr("Невозможно открыть файл"));
}

} // namespace

// projectTitle() reads the project's name, so mProject has to be declared before mTitle: members
// are built in order of declaration.
ProjectSession::ProjectSession(QWidget* parent, QObject* objectParent)
    : QObject(objectParent),
      dialogParent(parent),
      mCipher(BuildConfig::kProjectKey),
      mProject(tr("Новый проект").toUtf8()),
      mTitle(projectTitle())
{
}

QString ProjectSession::projectTitle() const
{
    return QCoreApplication::applicationName() + QStringLiteral(" - ") + QString::fromUtf8(mProject.name);
}

QString ProjectSession::fileTitle() const
{
    return projectTitle() + QStringLiteral(" (") + mFileName + QLatin1Char(')');
}

void ProjectSession::setTitle(const QString& title)
{
    mTitle = title;
    emit titleChanged(mTitle);
}

// The title carries one trailing star while modified: "App - P" becomes "App - P*" and back.
// modifiedSet is emitted on every call, even when the flag stays the same.
void ProjectSession::setModified(bool modified)
{
    if (modified != mModified) {
        mModified = modified;
        QString title = mTitle;
        if (modified && !title.endsWith(QLatin1Char('*')))
            title.append(QLatin1Char('*'));
        else if (!modified && title.endsWith(QLatin1Char('*')))
            title.truncate(title.lastIndexOf(QLatin1Char('*')));
        setTitle(title);
    }
    emit modifiedSet(modified);
}

void ProjectSession::settingsChanged()
{
    // Built anew because the project's name may have changed, and with the star already on, since
    // setModified() leaves the title alone when the flag is set. If it was not set, setModified()
    // finds the star and adds no second one.
    setTitle((mFileName.isEmpty() ? projectTitle() : fileTitle()) + QLatin1Char('*'));
    setModified(true);
}

bool ProjectSession::exportable() const
{
    return std::any_of(mProject.tests.cbegin(), mProject.tests.cend(),
                       [](const Test& test) {
                           return test.type() == TestType::Manual || test.type() == TestType::Search
                               || test.type() == TestType::TimeCharacteristic;
                       });
}

void ProjectSession::reportLoadFailure(QWidget* parent, ProjectFile::LoadResult result)
{
    if (result == ProjectFile::LoadResult::CannotOpen)
        showCannotOpen(parent);
    else if (result == ProjectFile::LoadResult::Damaged)
        Dialogs::instance().critical(parent, tr("Ошибка"), tr("Файл проекта поврежден"));
}

// Only writes and reports. The file name, stamp and modified flag are left for the callers, as the
// target need not become the project's file.
bool ProjectSession::saveTo(const QString& fileName)
{
    QString reason;
    const ProjectFile::SaveResult result = ProjectFile::save(mProject, mCipher, fileName, &reason);
    WriteFailure::show(dialogParent, result, fileName, reason);
    return result == ProjectFile::SaveResult::Saved;
}

// Returns Yes when the project was written somewhere and Cancel otherwise, never No. With
// `adoptNewName`, a new name chosen here becomes the project's file; without it, the project is
// merely written there.
QMessageBox::StandardButton ProjectSession::saveOverOwnFile(bool adoptNewName)
{
    if (FileStamp::of(mFileName, ProjectFile::kMaxFileSize) != mStamp) {
        // The enumerators follow the order of the button texts below; changing one means changing
        // the other.
        enum Answer { Overwrite, SaveAs, Cancel };
        const int answer = Dialogs::instance().choose(
            dialogParent, tr("Внимание"),
            tr("Файл проекта %1 изменён другой программой после того, как был открыт или сохранён здесь. "
               "Перезаписать его этим проектом?")
                .arg(QDir::toNativeSeparators(mFileName)),
            {tr("Перезаписать"), tr("Сохранить как..."), tr("Отмена")});
        if (answer == SaveAs) {
            if (adoptNewName)
                return saveUnderNewName() ? QMessageBox::Yes : QMessageBox::Cancel;
            const QString target = askSaveFileName();
            return !target.isEmpty() && saveTo(target) ? QMessageBox::Yes : QMessageBox::Cancel;
        }
        // Whatever is neither Overwrite nor SaveAs leaves the file untouched.
        if (answer != Overwrite)
            return QMessageBox::Cancel;
    }
    if (!saveTo(mFileName))
        return QMessageBox::Cancel;
    // Without a new stamp the next save would take this very write for another program's change.
    stampFile();
    return QMessageBox::Yes;
}

bool ProjectSession::loadFrom(const QString& fileName)
{
    // Taken before the read: a change between the two makes the file look changed, never the
    // other way round.
    const FileStamp stamp = FileStamp::of(fileName, ProjectFile::kMaxFileSize);
    const ProjectFile::LoadResult result = ProjectFile::load(fileName, mCipher, mProject);
    reportLoadFailure(dialogParent, result);
    if (result != ProjectFile::LoadResult::Loaded)
        return false;
    // Set only after a successful read, so a failed one keeps the stamp of the file still open.
    // The file name is left to the callers.
    mStamp = stamp;
    keepResultsReadHere(mProject, mResultDebounce);
    return true;
}

void ProjectSession::stampFile()
{
    mStamp = FileStamp::of(mFileName, ProjectFile::kMaxFileSize);
}

void ProjectSession::removeAutosaveCopy()
{
    AutosaveCopy(mFileName).remove();
}

ProjectSession::Restored ProjectSession::restore(const QString& lastFileName)
{
    if (lastFileName.isEmpty())
        return Restored::Nothing;
    const QString copy = AutosaveCopy(lastFileName).recoverable();
    if (!copy.isEmpty()) {
        // A copy that cannot be read is not passed over for the file: the box says so.
        if (!loadFrom(copy))
            return Restored::Nothing;
        mFileName = lastFileName;
        // loadFrom() stamped the copy it read; the stamp has to describe the project's own file,
        // which the next save compares.
        stampFile();
        setTitle(fileTitle());
        // The copy's contents are not in the project's file yet. This comes after setTitle(),
        // which would otherwise drop the star.
        setModified(true);
        return Restored::FromAutosaveCopy;
    }
    if (!QFile::exists(lastFileName) || !loadFrom(lastFileName))
        return Restored::Nothing;
    mFileName = lastFileName;
    setTitle(fileTitle());
    return Restored::FromFile;
}

QMessageBox::StandardButton ProjectSession::askSaveChanges(bool exiting)
{
    // With nothing to save, no box is shown and the answer is No, which lets the caller go on.
    if (!mModified)
        return QMessageBox::No;
    const QString name = QString::fromUtf8(mProject.name);
    const QString text = exiting ? QStringLiteral("%1 \"%2\" %3?").arg(tr("Сохранить"), name, tr("перед выходом"))
                                 : QStringLiteral("%1 \"%2\"?").arg(tr("Сохранить"), name);
    return Dialogs::instance().question(dialogParent, tr("Внимание"), text,
                                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::NoButton);
}

QMessageBox::StandardButton ProjectSession::saveIfConfirmed(QMessageBox::StandardButton answer)
{
    // No and Cancel pass through with the modified flag untouched; callers read it to learn that
    // changes were given up.
    if (answer != QMessageBox::Yes)
        return answer;
    // A project without its file is written under a name asked for, which does not become
    // its file: the project is about to be replaced or closed.
    if (!mFileName.isEmpty() && QFile::exists(mFileName)) {
        if (saveOverOwnFile(false) != QMessageBox::Yes)
            return QMessageBox::Cancel;
    } else {
        const QString target = askSaveFileName();
        if (target.isEmpty() || !saveTo(target))
            return QMessageBox::Cancel;
    }
    removeAutosaveCopy();
    setModified(false);
    return QMessageBox::Yes;
}

bool ProjectSession::confirmReplace()
{
    return saveIfConfirmed(askSaveChanges(false)) != QMessageBox::Cancel;
}

bool ProjectSession::createNew()
{
    if (!confirmReplace())
        return false;
    // Still modified after confirmReplace() means the user answered No, so the copy of those
    // changes goes too. It has to happen before mFileName is cleared.
    if (mModified)
        removeAutosaveCopy();
    emit aboutToReplaceProject();
    mProject = Project(tr("Новый проект").toUtf8());
    mFileName.clear();
    setTitle(projectTitle());
    setModified(false);
    return true;
}

ProjectSession::Outcome ProjectSession::open()
{
    if (!confirmReplace())
        return Outcome::Cancelled;
    const QString directory = mFileName.isEmpty() ? QStringLiteral(".") : QFileInfo(mFileName).absolutePath();
    const QString fileName =
        Dialogs::instance().openFileName(dialogParent, tr("Открыть проект"), directory, projectFilter());
    if (fileName.isEmpty())
        return Outcome::Cancelled;
    return openFile(fileName);
}

// Does not ask about unsaved changes: the caller confirms that first, as open() does. The signal
// goes out before the read, so it is also emitted when the read then fails.
ProjectSession::Outcome ProjectSession::openFile(const QString& fileName)
{
    emit aboutToReplaceProject();
    // A file that cannot be read leaves the open project as it was.
    if (!loadFrom(fileName))
        return Outcome::Failed;
    // Changes given up are dropped only now that the new project is loaded. mFileName still names
    // the previous file, whose copy is the one to remove.
    if (mModified) {
        removeAutosaveCopy();
        setModified(false);
    }
    mFileName = fileName;
    setTitle(fileTitle());
    return Outcome::Done;
}

void ProjectSession::save()
{
    // A project never saved, or whose file has since vanished, needs a name first.
    if (mFileName.isEmpty() || !QFile::exists(mFileName)) {
        saveUnderNewName();
        return;
    }
    // Saved under another name instead, the project is no longer modified.
    if (saveOverOwnFile(true) == QMessageBox::Yes && mModified) {
        removeAutosaveCopy();
        setModified(false);
    }
}

void ProjectSession::saveAs()
{
    saveUnderNewName();
}

bool ProjectSession::saveUnderNewName()
{
    const QString fileName = askSaveFileName();
    if (fileName.isEmpty() || !saveTo(fileName))
        return false;
    // Removed under the old name, before mFileName takes the new one. A cancelled or failed save
    // returns earlier and keeps the copy.
    removeAutosaveCopy();
    mFileName = fileName;
    stampFile();
    setTitle(fileTitle());
    setModified(false);
    return true;
}

bool ProjectSession::mayClose()
{
    if (saveIfConfirmed(askSaveChanges(true)) == QMessageBox::Cancel)
        return false;
    // Still modified: the user chose to give the changes up.
    if (mModified)
        removeAutosaveCopy();
    return true;
}

void ProjectSession::autosave()
{
    // The copy belongs to a file name, so a project without one is not autosaved. The modified
    // flag stays set, as the project's own file is not written.
    if (!mModified || mFileName.isEmpty())
        return;
    const AutosaveCopy copy(mFileName);
    QString reason;
    WriteFailure::show(dialogParent, copy.save(mProject, mCipher, &reason), copy.fileName(), reason);
}

QString ProjectSession::askSaveFileName()
{
    Dialogs::SaveRequest request;
    request.caption = tr("Сохранить проект");
    request.directory = QStringLiteral(".");
    request.filter = projectFilter();
    QString fileName = Dialogs::instance().saveFileName(dialogParent, request);
    // "plan" becomes "plan.prj", while an empty name stays empty, which callers take as a
    // cancelled dialog.
    if (!fileName.isEmpty() && !fileName.endsWith(QLatin1String(".prj")))
        fileName.append(QLatin1String(".prj"));
    return fileName;
}
