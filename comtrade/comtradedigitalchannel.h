#pragma once

#include "comtrade/comtradechannel.h"

class ComtradeRecord;

class ComtradeDigitalChannel : public ComtradeChannel {
    Q_OBJECT
public:
    // Reads one digital channel line: Dn,ch_id,ph,ccbm,y, or the shorter forms Dn,ch_id,y
    // (1991), Dn,ch_id,ph,ccbm and Dn,ch_id (no normal state, which is then 0). The channel
    // belongs to the record. None, after a warning kept in `error`, when a field is wrong.
    static ComtradeDigitalChannel* parse(const QByteArray& line, ComtradeRecord* record,
                                         QString* error = nullptr);

    bool normalState() const { return mNormalState; }

private:
    explicit ComtradeDigitalChannel(QObject* parent);

    bool mNormalState = false;
};
