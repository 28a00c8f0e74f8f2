#pragma once

#include "comtrade/comtradechannel.h"

class ComtradeRecord;

class ComtradeDigitalChannel : public ComtradeChannel {
    Q_OBJECT
public:
    // Reads one digital channel line of 3 or 5 fields; the channel belongs to the record.
    // None, after a warning, when a field is wrong.
    static ComtradeDigitalChannel* parse(const QByteArray& line, ComtradeRecord* record);

    bool normalState() const { return mNormalState; }

private:
    explicit ComtradeDigitalChannel(QObject* parent);

    bool mNormalState = false;
};
