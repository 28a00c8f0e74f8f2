#include "comtrade/comtradeanalogchannel.h"

#include "comtrade/comtradefields.h"
#include "comtrade/comtraderecord.h"

using namespace ComtradeFields;

namespace {

// A field that may be left empty: its default then, otherwise a number or a refusal.
bool optionalReal(const QByteArray& field, double fallback, const char* message, double* value,
                  const ComtradeRecord& record, QString* error)
{
    if (isBlank(field)) {
        *value = fallback;
        return true;
    }
    if (toReal(field, value))
        return true;
    *error = refuse(message, record.text(field));
    return false;
}

} // namespace

ComtradeAnalogChannel::ComtradeAnalogChannel(QObject* parent) : ComtradeChannel(parent)
{
}

ComtradeAnalogChannel* ComtradeAnalogChannel::parse(const QByteArray& line, ComtradeRecord* record,
                                                    QString* error)
{
    QString message;
    QString* reason = error ? error : &message;
    const QList<QByteArray> f = split(line, 13);
    if (f.size() < 10 || f.size() > 13) {
        *reason = refuse("Invalid analog channel config: ", record->text(line));
        return nullptr;
    }
    qint32 index = 0;
    double multiplier = 0.0;
    double offset = 0.0;
    double minValue = 0.0;
    double maxValue = 0.0;
    if (!toInt(f[0], &index)) {
        *reason = refuse("Invalid channel index: ", record->text(f[0]));
        return nullptr;
    }
    if (!toReal(f[5], &multiplier)) {
        *reason = refuse("Invalid multiplier: ", record->text(f[5]));
        return nullptr;
    }
    if (!toReal(f[6], &offset)) {
        *reason = refuse("Invalid offset: ", record->text(f[6]));
        return nullptr;
    }
    // min and max describe the recorder's range and play no part here: recorders that leave
    // them empty lose nothing.
    if (!optionalReal(f[8], 0.0, "Invalid double minValue: ", &minValue, *record, reason)
        || !optionalReal(f[9], 0.0, "Invalid double maxValue: ", &maxValue, *record, reason))
        return nullptr;
    // The skew is taken as it reads; nothing uses it.
    double skew = 0.0;
    toReal(f[7], &skew);

    double primary = 1.0;
    double secondary = 1.0;
    qint32 scaling = Primary;
    if (!optionalReal(f.value(10), 1.0, "Invalid primaryRatio: ", &primary, *record, reason)
        || !optionalReal(f.value(11), 1.0, "Invalid secondaryRatio: ", &secondary, *record, reason))
        return nullptr;
    const QByteArray ps = trimmed(f.value(12)).toLower();
    if (ps == "s") {
        scaling = Secondary;
    } else if (!ps.isEmpty() && ps != "p") {
        *reason = refuse("Invalid scaling identifier: ", record->text(f[12]));
        return nullptr;
    }

    auto* channel = new ComtradeAnalogChannel(record);
    channel->mIndex = index;
    // The identifier is the key a test stores: kept exactly as written, padding included.
    channel->mName = record->text(f[1]);
    channel->mNameBytes = f[1];
    channel->mPhase = record->text(trimmed(f[2]));
    channel->mCircuit = record->text(trimmed(f[3]));
    channel->mUnit = record->text(trimmed(f[4]));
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
