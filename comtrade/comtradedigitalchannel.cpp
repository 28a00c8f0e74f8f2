/*
 * Turns one digital channel line into a ComtradeDigitalChannel owned by the record. The number of
 * fields alone decides which form the line has, and the object is created only after the checks
 * have passed, so a refused line leaves nothing behind in the record.
 */
#include "comtrade/comtradedigitalchannel.h"

#include "comtrade/comtradefields.h"
#include "comtrade/comtraderecord.h"

using namespace ComtradeFields;

ComtradeDigitalChannel::ComtradeDigitalChannel(QObject* parent) : ComtradeChannel(parent)
{
}

ComtradeDigitalChannel* ComtradeDigitalChannel::parse(const QByteArray& line, ComtradeRecord* record,
                                                      QString* error)
{
    QString message;
    QString* reason = error ? error : &message;
    const QList<QByteArray> f = split(line, 5);
    if (f.size() < 2 || f.size() > 5) {
        *reason = refuse("Invalid digital channel config: ", record->text(line));
        return nullptr;
    }
    qint32 index = 0;
    if (!toInt(f[0], &index)) {
        *reason = refuse("Invalid channel index: ", record->text(f[0]));
        return nullptr;
    }
    // Three fields end in a state, four in the circuit: "3,Trip,1" has state 1, "3,Trip,A,CB1" has
    // none.
    const bool withPhase = f.size() >= 4;
    const bool withState = f.size() == 5 || f.size() == 3;
    const QByteArray stateField = withState ? f.last() : QByteArray();
    qint32 state = 0;
    // A blank state is accepted and stays 0; only text that is no integer refuses the line.
    if (!isBlank(stateField) && !toInt(stateField, &state)) {
        *reason = refuse("Invalid normal state: ", record->text(stateField));
        return nullptr;
    }

    auto* channel = new ComtradeDigitalChannel(record);
    channel->mIndex = index;
    channel->mName = record->text(f[1]);
    channel->mNameBytes = f[1];
    if (withPhase) {
        channel->mPhase = record->text(trimmed(f[2]));
        channel->mCircuit = record->text(trimmed(f[3]));
    }
    channel->mNormalState = state != 0;
    return channel;
}
