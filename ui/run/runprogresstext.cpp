/*
 * Builds the status line texts of a run: a stopwatch helper turns milliseconds into text, and the
 * two public functions put its results or a percentage into translated templates.
 */
#include "ui/run/runprogresstext.h"

#include <QCoreApplication>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("RunProgressText", text);
}

QString stopwatch(qint64 ms)
{
    // Integer division drops the rest: 83456 ms is 834 tenths, which gives 1 minute, 23 seconds
    // and 4 tenths, shown as 1:23.4.
    const qint64 tenths = ms / 100;
    const qint64 hours = tenths / 36000;
    const qint64 minutes = tenths / 600 % 60;
    const QString seconds =
        QStringLiteral("%1.%2").arg(tenths / 10 % 60, 2, 10, QLatin1Char('0')).arg(tenths % 10);
    if (hours > 0)
        return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(seconds);
    return QStringLiteral("%1:%2").arg(minutes).arg(seconds);
}

} // namespace

QString RunProgressText::of(qint64 playedMs, qint64 totalMs, bool totalIsLimit)
{
    const QString total = totalIsLimit ? tr("до %1").arg(stopwatch(totalMs)) : stopwatch(totalMs);
    return tr("Время теста: %1 / %2").arg(stopwatch(playedMs), total);
}

QString RunProgressText::ofCheck(int percent)
{
    return tr("Проверка записи: %1 %").arg(percent);
}
