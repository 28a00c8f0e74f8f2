#include "app/identity.h"

#include <QCoreApplication>
#include <QTextCodec>

namespace Identity {

void setLocalCodec()
{
#ifdef Q_OS_WIN
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("Windows-1251"));
#else
    // Elsewhere the local 8-bit encoding also names files: a Cyrillic project name would be
    // written to the file system in code page 1251, which no other program reads back, and
    // names in the system's encoding could not be opened. Text that must be in code page 1251
    // (the log, CSV files, COMTRADE text) names its codec itself.
#endif
}

QTextCodec* logCodecFor(const QByteArray& localeName)
{
    QTextCodec* const fallback = QTextCodec::codecForName("Windows-1251");
    const int dot = localeName.indexOf('.');
    if (dot < 0)
        return fallback;
    QByteArray codeSet = localeName.mid(dot + 1);
    codeSet.truncate(codeSet.indexOf('@') < 0 ? codeSet.size() : codeSet.indexOf('@'));
    if (codeSet.toLower() == "utf8" || codeSet.toLower() == "utf-8")
        return QTextCodec::codecForName("UTF-8");
    QTextCodec* const named = codeSet.isEmpty() ? nullptr : QTextCodec::codecForName(codeSet);
    return named ? named : fallback;
}

QTextCodec* logCodec()
{
#ifdef Q_OS_WIN
    static QTextCodec* const codec = QTextCodec::codecForName("Windows-1251");
#else
    // The terminal reads what its locale says; the first of these that is set is in force.
    static QTextCodec* const codec = [] {
        for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
            const QByteArray name = qgetenv(variable);
            if (!name.isEmpty())
                return logCodecFor(name);
        }
        return logCodecFor(QByteArray());
    }();
#endif
    return codec;
}

void apply()
{
    QCoreApplication::setOrganizationName(QString::fromLatin1(kOrganizationName));
    QCoreApplication::setOrganizationDomain(QString::fromLatin1(kOrganizationDomain));
    QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationName));
}

} // namespace Identity
