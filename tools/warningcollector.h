#pragma once

#include <QStringList>
#include <QtGlobal>

// While a command runs, the warnings the core logs (why an envelope or a configuration was
// refused) are collected here instead of being printed, so the command can report them in its
// own words. Other messages pass on to the handler that was installed before.
class WarningCollector {
public:
    WarningCollector();
    ~WarningCollector();
    WarningCollector(const WarningCollector&) = delete;
    WarningCollector& operator=(const WarningCollector&) = delete;

    const QStringList& warnings() const;
    QString text() const { return warnings().join(QLatin1Char(' ')); }

private:
    QtMessageHandler mPrevious;
};
