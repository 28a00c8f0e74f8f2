#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

// Every log message of the process passes through relvexMessageHandler: one record
// "[time letter] text" per message on the standard error stream, in the terminal's encoding
// (Identity::logCodec).
namespace LogHandler {

// The record without its line end; the time stamp is "yyyy.MM.dd hh:mm:ss:zzz".
QString formatRecord(QtMsgType type, const QDateTime& when, const QString& text);

// "D", "W", "E", "F" or "I".
QString typeLetter(QtMsgType type);

void install();

} // namespace LogHandler

void relvexMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text);
