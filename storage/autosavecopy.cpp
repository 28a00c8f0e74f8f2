/*
 * Picks one of two places for a project's autosave copy, then writes, finds or deletes it there.
 * No state of the disk is kept: every call works the paths out again from the two stored names and
 * looks at what is there now. fileName() only chooses a path; save() then checks the private
 * folder and the name itself before it writes. recoverable() and remove() put a private copy
 * through the same checks, but never make the folder.
 */
#include "storage/autosavecopy.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <utility>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Enough of the digest to tell the project files of one user apart.
constexpr int kDigestHexDigits = 12;

enum class NameState {
    Free,      // nothing has that name
    PlainFile, // a regular file, not a link (and, where asked, one of ours)
    Other,     // a link, a pipe, a device, a folder, or someone else's file
};

// What is at the name itself: a link is not followed.
NameState nameState(const QString& path, bool mustBeOurs)
{
#ifdef Q_OS_UNIX
    struct stat info {};
    // Only a missing name or a missing folder on the way counts as free. Any other error, such as
    // a folder that may not be searched, gives Other, so that an unknown state is not taken for an
    // empty place.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? NameState::Free : NameState::Other;
    if (!S_ISREG(info.st_mode))
        return NameState::Other;
    if (mustBeOurs && info.st_uid != ::geteuid())
        return NameState::Other;
    return NameState::PlainFile;
#else
    Q_UNUSED(mustBeOurs)
    const QFileInfo info(path);
    // Asked before exists(), which follows links: a link to a missing target would otherwise look
    // like a free name.
    if (info.isSymLink())
        return NameState::Other;
    if (!info.exists())
        return NameState::Free;
    return info.isFile() ? NameState::PlainFile : NameState::Other;
#endif
}

} // namespace

AutosaveCopy::AutosaveCopy(QString projectFileName, QString tempDir)
    : mProjectFileName(std::move(projectFileName)), mTempDir(std::move(tempDir))
{
}

QString AutosaveCopy::beside() const
{
    if (mProjectFileName.isEmpty())
        return QString();
    const QFileInfo file(mProjectFileName);
    // "/data/a.prj" gives "/data/~a.prj"; a bare "a.prj" gives "./~a.prj".
    return file.path() + QLatin1Char('/') + QLatin1Char('~') + file.fileName();
}

QString AutosaveCopy::privateFolder() const
{
#ifdef Q_OS_UNIX
    // The temporary folder is shared, so the user id keeps users apart: with one common name, the
    // first user to make the folder would own it and all others would fail the owner check.
    const QString name = QStringLiteral("relvex-%1").arg(::geteuid());
#else
    // The temporary folder is the user's own here.
    const QString name = QStringLiteral("relvex");
#endif
    return QDir(mTempDir).filePath(name);
}

QString AutosaveCopy::inPrivateFolder() const
{
    if (mProjectFileName.isEmpty())
        return QString();
    const QFileInfo file(mProjectFileName);
    // The absolute path is hashed so that a relative and a full name of one file lead to the same
    // copy. Links are not resolved: a project opened through a link has another digest than under
    // its real path.
    const QByteArray digest =
        QCryptographicHash::hash(file.absoluteFilePath().toUtf8(), QCryptographicHash::Sha1).toHex();
    return privateFolder() + QLatin1Char('/') + QLatin1Char('~') + QString::fromLatin1(digest.left(kDigestHexDigits))
        + QLatin1Char('-') + file.fileName();
}

QString AutosaveCopy::fileName() const
{
    if (mProjectFileName.isEmpty())
        return QString();
    const QString besideName = beside();
    // A name already taken wins even when the folder is not writable. recoverable() looks here
    // first, so a newer copy in the private folder would be hidden behind an older one here.
    if (nameState(besideName, false) != NameState::Free)
        return besideName;
    const QFileInfo directory(QFileInfo(mProjectFileName).path());
    if (directory.isDir() && directory.isWritable())
        return besideName;
    return inPrivateFolder();
}

QString AutosaveCopy::recoverable() const
{
    if (mProjectFileName.isEmpty())
        return QString();
    const QString besideName = beside();
    switch (nameState(besideName, false)) {
    case NameState::PlainFile:
        return besideName;
    // Not the end of the search: a copy in the private folder may still be found.
    case NameState::Other:
        qWarning("Autosave: %s is not a plain file; it is not recovered.", qUtf8Printable(besideName));
        break;
    case NameState::Free:
        break;
    }
    const QString privateName = inPrivateFolder();
    // The folder is checked before the file, since the file's state can be relied on only while no
    // other user can enter the folder and swap it.
    if (!privateFolderProblem(false).isEmpty() || nameState(privateName, true) != NameState::PlainFile)
        return QString();
    return privateName;
}

ProjectFile::SaveResult AutosaveCopy::save(const Project& project, const ProjectCipher& cipher, QString* reason) const
{
    const QString target = fileName();
    if (target.isEmpty())
        return ProjectFile::SaveResult::CannotOpen;
    // fileName() returns only a path, so comparing it with beside() tells which place was chosen.
    const bool inPrivate = target != beside();
    if (inPrivate) {
        const QString problem = privateFolderProblem(true);
        if (!problem.isEmpty()) {
            qWarning("Autosave: the folder %s %s; the copy is not written.", qUtf8Printable(privateFolder()),
                     qUtf8Printable(problem));
            return ProjectFile::SaveResult::CannotOpen;
        }
    }
    // Free and PlainFile both go on, for a first copy and for one to be replaced. The owner
    // matters only in the private folder; beside the project another user's plain file is
    // accepted.
    if (nameState(target, inPrivate) == NameState::Other) {
        qWarning("Autosave: %s is not a plain file of this user; it is left as it is and the copy is not written.",
                 qUtf8Printable(target));
        return ProjectFile::SaveResult::NotRegularFile;
    }
    return ProjectFile::save(project, cipher, target, reason);
}

void AutosaveCopy::remove() const
{
    if (mProjectFileName.isEmpty())
        return;
    // Both places are cleared, because the project's folder may have become writable between two
    // saves and left a copy in each. Links and other special files stay where they are.
    const QString besideName = beside();
    if (nameState(besideName, false) == NameState::PlainFile)
        QFile::remove(besideName);
    const QString privateName = inPrivateFolder();
    if (privateFolderProblem(false).isEmpty() && nameState(privateName, true) == NameState::PlainFile)
        QFile::remove(privateName);
}

QString AutosaveCopy::privateFolderProblem(bool create) const
{
    const QString folder = privateFolder();
#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(folder);
    // An existing folder is no failure here: it goes through the same checks below as one just
    // made.
    if (create && ::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return QStringLiteral("cannot be made (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat info {};
    // lstat looks at the link itself; stat would let a link to another folder of this user pass as
    // the real one.
    if (::lstat(native.constData(), &info) != 0)
        return QStringLiteral("does not exist");
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("is a symbolic link");
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("is not a folder");
    if (info.st_uid != ::geteuid())
        return QStringLiteral("belongs to another user (%1)").arg(info.st_uid);
    // The mask covers the rights of group and others: 0700 leaves 0 and passes, 0750 leaves 050
    // and is refused with "mode 0750".
    if ((info.st_mode & 077) != 0)
        return QStringLiteral("may be entered by other users (mode 0%1)").arg(info.st_mode & 0777, 0, 8);
    return QString();
#else
    // The result is not needed, as the look at the folder below shows whether it is there.
    if (create)
        QDir().mkpath(folder);
    const QFileInfo info(folder);
    if (info.isSymLink())
        return QStringLiteral("is a symbolic link");
    return info.isDir() ? QString() : QStringLiteral("does not exist");
#endif
}
