/*
 * Turns the outcome of a crate search into the Russian text of the status line. Sentences are
 * joined from separately translated fragments and the serials, so their order is fixed by the
 * patterns here and not by a translation. The text for a lost link takes an already worded search
 * result as its bracketed part.
 */
#include "engine/hardwarereport.h"

#include <QCoreApplication>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("HardwareReport", text);
}

} // namespace

QString HardwareReport::statusText() const
{
    switch (outcome) {
    case Outcome::ServerUnreachable:
        return tr("Сервер крейтов не отвечает");
    case Outcome::CrateListUnreadable:
        return tr("Сервер крейтов не выдал список крейтов");
    case Outcome::NoCrate:
        return tr("Крейт не найден");
    case Outcome::CrateRefused:
        // The many-argument arg() fills every place in one pass, so a percent sign in a serial is
        // not taken for a place marker.
        return QStringLiteral("%1 %2 %3").arg(tr("Крейт"), crateSerial, tr("не открывается"));
    case Outcome::NoModules:
        return QStringLiteral("%1 %2 %3").arg(tr("Найден крейт"), crateSerial, tr("без модулей VMK70"));
    case Outcome::ModulesUnusable:
        return QStringLiteral("%1 %2 %3").arg(tr("Найден крейт"), crateSerial, tr("с неисправными модулями VMK70"));
    case Outcome::MasterOnly:
        return QStringLiteral("%1 %2 %3 %4").arg(tr("Найден крейт"), crateSerial, tr("с одним модулем VMK70"), masterSerial);
    case Outcome::MasterAndSlave:
        return QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
            .arg(tr("Найден крейт"), crateSerial, tr("с модулями VMK70"), masterSerial, tr("(основной) и"), slaveSerial,
                 tr("(дополнительный)"));
    }
    // Reached only if outcome holds a value outside the enumeration, since each named one returns
    // above.
    return QString();
}

QString HardwareReport::linkLostText(const QString& crateSerial, const QString& lastSearch, const QTime& nextSearch)
{
    QString text = QStringLiteral("%1 %2 %3").arg(tr("Связь с крейтом"), crateSerial, tr("потеряна"));
    if (!lastSearch.isEmpty())
        text += QStringLiteral(" (%1)").arg(lastSearch);
    return text + QStringLiteral(". %1 %2").arg(tr("Следующий поиск в"), nextSearch.toString(QStringLiteral("HH:mm:ss")));
}

bool HardwareReport::describedBySlots() const
{
    // The other four outcomes are failures that the serials alone could not tell apart.
    return outcome == Outcome::NoCrate || outcome == Outcome::NoModules || outcome == Outcome::MasterOnly
        || outcome == Outcome::MasterAndSlave;
}
