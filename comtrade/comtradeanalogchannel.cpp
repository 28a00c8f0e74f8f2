#include "comtrade/comtradeanalogchannel.h"

#include "comtrade/comtradefields.h"
#include "comtrade/comtraderecord.h"

using namespace ComtradeFields;

ComtradeAnalogChannel::ComtradeAnalogChannel(QObject* parent) : ComtradeChannel(parent)
{
}

ComtradeAnalogChannel* ComtradeAnalogChannel::parse(const QByteArray& line, ComtradeRecord* record)
{
    const QList<QByteArray> f = split(line);
    if (f.size() != 13 && f.size() != 10) {
        warn("Invalid analog channel config: ", line);
        return nullptr;
    }
    qint32 index = 0;
    double multiplier = 0.0;
    double offset = 0.0;
    double minValue = 0.0;
    double maxValue = 0.0;
    if (!requireInt(f[0], "Invalid channel index: ", &index)
        || !requireReal(f[5], "Invalid multiplier: ", &multiplier)
        || !requireReal(f[6], "Invalid offset: ", &offset)
        || !requireReal(f[8], "Invalid double minValue: ", &minValue)
        || !requireReal(f[9], "Invalid double maxValue: ", &maxValue))
        return nullptr;
    // The skew is taken as it reads; nothing uses it.
    const double skew = f[7].toDouble();

    double primary = 1.0;
    double secondary = 1.0;
    qint32 scaling = Primary;
    if (f.size() == 13) {
        if (!requireReal(f[10], "Invalid primaryRatio: ", &primary)
            || !requireReal(f[11], "Invalid secondaryRatio: ", &secondary))
            return nullptr;
        const QByteArray ps = f[12].toLower();
        if (ps == "p") {
            scaling = Primary;
        } else if (ps == "s") {
            scaling = Secondary;
        } else {
            warn("Invalid scaling identifier: ", f[12]);
            return nullptr;
        }
    }

    auto* channel = new ComtradeAnalogChannel(record);
    channel->mIndex = index;
    channel->mName = text(f[1]);
    channel->mPhase = text(f[2]);
    channel->mCircuit = text(f[3]);
    channel->mUnit = text(f[4]);
    channel->mMultiplier = multiplier;
    channel->mOffset = offset;
    channel->mSkew = skew;
    channel->mMinValue = truncated(minValue);
    channel->mMaxValue = truncated(maxValue);
    channel->mPrimary = primary;
    channel->mSecondary = secondary;
    channel->mScaling = scaling;
    return channel;
}
