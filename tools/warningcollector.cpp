/*
 * Gathers Qt warnings in a list while a WarningCollector exists and hands other messages to the
 * handler that was installed before it.
 */
#include "tools/warningcollector.h"

namespace {

QStringList gWarnings;
QtMessageHandler gPrevious = nullptr;

void collect(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg)
        gWarnings << message;
    else if (gPrevious)
        gPrevious(type, context, message);
}

} // namespace

WarningCollector::WarningCollector() : mPrevious(qInstallMessageHandler(collect))
{
    gPrevious = mPrevious;
    // The list is shared, so each new collector starts it afresh.
    gWarnings.clear();
}

WarningCollector::~WarningCollector()
{
    qInstallMessageHandler(mPrevious);
}

const QStringList& WarningCollector::warnings() const
{
    return gWarnings;
}
