#pragma once

#include <QString>

// The bench a report names: the crate and modules of the last hardware report, or the simulated
// crate.
struct BenchDescription {
    QString crateSerial; // empty: no crate was found
    QString masterSerial;
    QString slaveSerial;
    // The crate server that answered is the simulated one.
    bool simulated = false;

    // "симулятор", "крейт SIM-1, модули M-1 (основной), M-2 (дополнительный)", "крейт C, модуль
    // M-1", "крейт C без модулей VMK70", "крейт не найден".
    QString text() const;
};
