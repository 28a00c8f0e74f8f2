/*
 * Holds the open project in memory with its file name, its window title and its modified flag, and
 * takes it through new, open, save, restore and close. Whatever replaces or closes the project on
 * the user's command first asks about unsaved changes, and a cancelled dialog or a failed write
 * stops the operation. Reading goes through loadFrom and writing through saveTo or autosave, which
 * turn failures into message boxes. The autosave copy is found from mFileName, so it has to be
 * removed before that name changes. After the question, mModified still being true means the user
 * gave the changes up.
 */
#include "ui/projectsession.h"

#include "engine/engine.h"
#include "engine/resultreading.h"

#include "buildconfig.h"
#include "storage/autosavecopy.h"
#include "ui/dialogs.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// Gives "Файлы проектов (*.prj)" when untranslated; the open and save dialogs share it.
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

void ProjectSession::showNotRegularFile(QWidget* parent)
{
    Dialogs::instance().critical(parent, tr("Ошибка открытия файла"),
                                 tr("Невозможно записать файл: под этим именем находится не обычный файл, "
                                    "а канал, устройство или сокет. Он оставлен как есть."));
}

// projectTitle() reads mProject.name, so the class must declare mProject before mTitle: members
// are initialised in declaration order, not in the order of this list.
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

// The title is touched only when the flag changes, while modifiedSet goes out on each call, even
// with the same value. The asterisk is added once: "A - B" becomes "A - B*", and going back cuts
// at the last asterisk, which is then the final character.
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

// The title is rebuilt from the project because its name may have changed. It gets its asterisk
// here, since setModified leaves the title alone when the project was already modified; when it
// was not, setModified finds the asterisk in place and adds no second one.
void ProjectSession::settingsChanged()
{
    setTitle((mFileName.isEmpty() ? projectTitle() : fileTitle()) + QLatin1Char('*'));
    setModified(true);
}

// One manual test is enough; a project without tests gives false.
bool ProjectSession::exportable() const
{
    return std::any_of(mProject.tests.cbegin(), mProject.tests.cend(),
                       [](const Test& test) { return test.type() == TestType::Manual; });
}

// A successful load shows no box, so loadFrom can pass each result through here before checking
// it.
void ProjectSession::reportLoadFailure(QWidget* parent, ProjectFile::LoadResult result)
{
    if (result == ProjectFile::LoadResult::CannotOpen)
        showCannotOpen(parent);
    else if (result == ProjectFile::LoadResult::Damaged)
        Dialogs::instance().critical(parent, tr("Ошибка"), tr("Файл проекта поврежден"));
}

bool ProjectSession::saveTo(const QString& fileName)
{
    return reportSave(ProjectFile::save(mProject, mCipher, fileName));
}

// Turns a save result into a box and a plain yes or no. Both saveTo and autosave come here, so a
// failed autosave is shown to the user just like a failed save.
bool ProjectSession::reportSave(ProjectFile::SaveResult result)
{
    if (result == ProjectFile::SaveResult::CannotOpen)
        showCannotOpen(dialogParent);
    else if (result == ProjectFile::SaveResult::NotRegularFile)
        showNotRegularFile(dialogParent);
    return result == ProjectFile::SaveResult::Saved;
}

// Reads straight into mProject but leaves the file name, title and modified flag to the caller,
// because a project read from an autosave copy must keep the name of its real file. The results
// are processed with the engine's current ignore time only after a successful load.
bool ProjectSession::loadFrom(const QString& fileName)
{
    const ProjectFile::LoadResult result = ProjectFile::load(fileName, mCipher, mProject);
    reportLoadFailure(dialogParent, result);
    if (result != ProjectFile::LoadResult::Loaded)
        return false;
    keepResultsReadHere(mProject, Engine::blockStateIgnoreTime());
    return true;
}

void ProjectSession::removeAutosaveCopy()
{
    AutosaveCopy(mFileName).remove();
}

// Brings back the last project without asking anything. A recoverable autosave copy goes before
// the file itself. The project then takes the name of the real file, not of the copy, and is
// marked modified, so that the next save writes the file and removes the copy.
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
        setTitle(fileTitle());
        setModified(true);
        return Restored::FromAutosaveCopy;
    }
    if (!QFile::exists(lastFileName) || !loadFrom(lastFileName))
        return Restored::Nothing;
    mFileName = lastFileName;
    setTitle(fileTitle());
    return Restored::FromFile;
}

// An unmodified project answers No without a box, which lets the callers go on as if the user had
// declined to save.
QMessageBox::StandardButton ProjectSession::askSaveChanges(bool exiting)
{
    if (!mModified)
        return QMessageBox::No;
    const QString name = QString::fromUtf8(mProject.name);
    const QString text = exiting ? QStringLiteral("%1 \"%2\" %3?").arg(tr("Сохранить"), name, tr("перед выходом"))
                                 : QStringLiteral("%1 \"%2\"?").arg(tr("Сохранить"), name);
    return Dialogs::instance().question(dialogParent, tr("Внимание"), text,
                                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::NoButton);
}

// Yes is returned only once the project is written. A file dialog left empty or a failed write
// becomes Cancel, so the caller keeps the project instead of dropping unsaved work. An answer of
// No passes through and leaves mModified set, which callers read afterwards to drop the autosave
// copy.
QMessageBox::StandardButton ProjectSession::saveIfConfirmed(QMessageBox::StandardButton answer)
{
    if (answer != QMessageBox::Yes)
        return answer;
    // A project without its file is written under a name asked for, which does not become
    // its file: the project is about to be replaced or closed.
    const QString target = !mFileName.isEmpty() && QFile::exists(mFileName) ? mFileName : askSaveFileName();
    if (target.isEmpty() || !saveTo(target))
        return QMessageBox::Cancel;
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
    // Still modified after the question means the changes were declined. The copy must go while
    // mFileName still names the old file, before it is cleared below.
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

// The autosave copy of the old project is removed only after the new file has loaded, and before
// mFileName is changed. If loading fails, the old name, modified flag and copy all stay.
ProjectSession::Outcome ProjectSession::openFile(const QString& fileName)
{
    emit aboutToReplaceProject();
    // A file that cannot be read leaves the open project as it was.
    if (!loadFrom(fileName))
        return Outcome::Failed;
    if (mModified) {
        removeAutosaveCopy();
        setModified(false);
    }
    mFileName = fileName;
    setTitle(fileTitle());
    return Outcome::Done;
}

// A project that has no file yet, or whose file has vanished from disk, is saved under a name
// asked for.
void ProjectSession::save()
{
    if (mFileName.isEmpty() || !QFile::exists(mFileName)) {
        saveUnderNewName();
        return;
    }
    if (saveTo(mFileName)) {
        removeAutosaveCopy();
        setModified(false);
    }
}

void ProjectSession::saveAs()
{
    saveUnderNewName();
}

void ProjectSession::saveUnderNewName()
{
    const QString fileName = askSaveFileName();
    if (fileName.isEmpty() || !saveTo(fileName))
        return;
    // Removes the copy that belongs to the previous name, so it has to come before the assignment.
    removeAutosaveCopy();
    mFileName = fileName;
    setTitle(fileTitle());
    setModified(false);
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

// Writes beside the project's own save path: the modified flag and title stay as they are, since
// the real file is still out of date. A project without a file name has no copy to write.
void ProjectSession::autosave()
{
    if (mModified && !mFileName.isEmpty())
        reportSave(AutosaveCopy(mFileName).save(mProject, mCipher));
}

// A name typed as "plan" becomes "plan.prj". An empty name stays empty, because the callers take
// it as a cancelled dialog.
QString ProjectSession::askSaveFileName()
{
    Dialogs::SaveRequest request;
    request.caption = tr("Сохранить проект");
    request.directory = QStringLiteral(".");
    request.filter = projectFilter();
    QString fileName = Dialogs::instance().saveFileName(dialogParent, request);
    if (!fileName.isEmpty() && !fileName.endsWith(QLatin1String(".prj")))
        fileName.append(QLatin1String(".prj"));
    return fileName;
}
