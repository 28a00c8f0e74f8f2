#include "comtrade/comtradedigitalchannel.h"

#include "comtrade/comtradefields.h"
#include "comtrade/comtraderecord.h"

using namespace ComtradeFields;

ComtradeDigitalChannel::ComtradeDigitalChannel(QObject* parent) : ComtradeChannel(parent)
{
}

ComtradeDigitalChannel* ComtradeDigitalChannel::parse(const QByteArray& line, ComtradeRecord* record)
{
    const QList<QByteArray> f = split(line);
    if (f.size() != 5 && f.size() != 3) {
        warn("Invalid digital channel config: ", line);
        return nullptr;
    }
    const QByteArray& stateField = f.size() == 5 ? f[4] : f[2];
    qint32 index = 0;
    qint32 state = 0;
    if (!requireInt(f[0], "Invalid channel index: ", &index)
        || !requireInt(stateField, "Invalid normal state: ", &state))
        return nullptr;

    auto* channel = new ComtradeDigitalChannel(record);
    channel->mIndex = index;
    channel->mName = text(f[1]);
    if (f.size() == 5) {
        channel->mPhase = text(f[2]);
        channel->mCircuit = text(f[3]);
    }
    channel->mNormalState = state != 0;
    return channel;
}
