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

QTextCodec* logCodec()
{
    static QTextCodec* const codec = QTextCodec::codecForName("Windows-1251");
    return codec;
}

void apply()
{
    QCoreApplication::setOrganizationName(QString::fromLatin1(kOrganizationName));
    QCoreApplication::setOrganizationDomain(QString::fromLatin1(kOrganizationDomain));
    QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationName));
}

} // namespace Identity
