#include "app/loghandler.h"

#include "app/identity.h"

#include <QTextCodec>

#include <cstdio>
#include <cstdlib>

namespace LogHandler {

QString typeLetter(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return QStringLiteral("D");
    case QtWarningMsg: return QStringLiteral("W");
    case QtCriticalMsg: return QStringLiteral("E");
    case QtFatalMsg: return QStringLiteral("F");
    case QtInfoMsg: return QStringLiteral("I");
    }
    return QStringLiteral("?");
}

QString formatRecord(QtMsgType type, const QDateTime& when, const QString& text)
{
    // One multi-argument arg() call, so that placeholders inside the text stay as they are.
    return QStringLiteral("[%1 %2] %3")
        .arg(when.toString(QStringLiteral("yyyy.MM.dd hh:mm:ss:zzz")), typeLetter(type), text);
}

void install()
{
    qInstallMessageHandler(relvexMessageHandler);
}

} // namespace LogHandler

void relvexMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtDebugMsg)
        return;
    // Records end with a line break so that the stream reads one record per line; the record and
    // its line end leave in a single write, which keeps records of concurrent threads apart.
    const QByteArray bytes = Identity::logCodec()->fromUnicode(
        LogHandler::formatRecord(type, QDateTime::currentDateTime(), text) + QLatin1Char('\n'));
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
    if (type == QtFatalMsg)
        std::abort();
}
