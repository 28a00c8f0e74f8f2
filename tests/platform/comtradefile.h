#pragma once

// Reads back a recording of the crate server: a COMTRADE 1999 BINARY pair with 16-bit analog
// channels and at most 16 digital channels.

#include <QString>
#include <QStringList>

#include <vector>

struct ComtradeFile {
    QString station;
    QString device;
    QString startTime;
    double rate = 0.0;
    long long samples = 0;
    QStringList analogNames;
    std::vector<double> multipliers;
    int digitalCount = 0;
    std::vector<std::vector<double>> analog; // [channel][sample], multiplier applied
    std::vector<int> contact;                // first digital channel per sample

    // cfgPath ends in ".cfg"; false with a message in error.
    bool read(const QString& cfgPath, QString& error);
};
