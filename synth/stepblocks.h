#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <vector>

// The DAC data of one step (or of a whole recording) for both modules, cut into blocks of 4800
// samples per channel; master block k and slave block k cover the same time.
struct StepBlocks {
    qint32 masterWords = 0;                         // words per master block
    std::vector<std::vector<quint32>> masterBlocks;
    qint32 slaveWords = 0;                          // words per slave block
    std::vector<std::vector<quint32>> slaveBlocks;
    qint32 blockMs = 0;                             // duration of one block
    qint32 blockCount = 0;
    qint32 inWords = 0;      // digital-input words that arrive during one block
    QByteArray inBytes;      // the digital input captured while the blocks play
    qint32 stepIndex = 0;    // the manual step these blocks play
};
