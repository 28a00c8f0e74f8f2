#pragma once

#include "comtrade/comtradechannel.h"

class ComtradeRecord;

class ComtradeAnalogChannel : public ComtradeChannel {
    Q_OBJECT
public:
    enum Scaling : qint32 { Primary = 1, Secondary = 2 };

    // Reads one analog channel line of 13 fields (10 in the 1991 form; the ratios and the
    // scaling identifier, when left out or empty, are 1, 1 and primary); the channel belongs to
    // the record. None, after a warning kept in `error`, when a field is wrong.
    static ComtradeAnalogChannel* parse(const QByteArray& line, ComtradeRecord* record,
                                        QString* error = nullptr);

    const QString& unit() const { return mUnit; }
    // physical value = multiplier × raw + offset
    double multiplier() const { return mMultiplier; }
    double offset() const { return mOffset; }
    double skew() const { return mSkew; }
    qint32 minValue() const { return mMinValue; }
    qint32 maxValue() const { return mMaxValue; }
    double primary() const { return mPrimary; }
    double secondary() const { return mSecondary; }
    qint32 scaling() const { return mScaling; }

    double value(double raw) const { return mMultiplier * raw + mOffset; }

private:
    explicit ComtradeAnalogChannel(QObject* parent);

    QString mUnit;
    double mMultiplier = 1.0;
    double mOffset = 0.0;
    double mSkew = 0.0;
    qint32 mMinValue = 0;
    qint32 mMaxValue = 0;
    double mPrimary = 1.0;
    double mSecondary = 1.0;
    qint32 mScaling = Primary;
};
