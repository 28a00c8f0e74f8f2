/*
 * Puts the bench into one phrase for the report, with the cases tested from the least known to the
 * fully equipped one.
 */
#include "report/benchdescription.h"

#include <QCoreApplication>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("BenchDescription", text);
}

} // namespace

QString BenchDescription::text() const
{
    // Comes first, so a simulated crate's serials are not shown.
    if (simulated)
        return tr("симулятор");
    if (crateSerial.isEmpty())
        return tr("крейт не найден");
    if (masterSerial.isEmpty())
        return tr("крейт %1 без модулей VMK70").arg(crateSerial);
    if (slaveSerial.isEmpty())
        return tr("крейт %1, модуль %2").arg(crateSerial, masterSerial);
    return tr("крейт %1, модули %2 (основной), %3 (дополнительный)").arg(crateSerial, masterSerial, slaveSerial);
}
