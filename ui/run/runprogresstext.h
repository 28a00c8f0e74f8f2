#pragma once

#include <QString>
#include <QtGlobal>

// What the status line says of a run while it plays: the time played and the run's length as a
// stopwatch shows them, "m:ss.d" ("h:mm:ss.d" from an hour on): "Время теста: 0:12.3 / 1:05.0".
// Both are cut to the tenth of a second below, so that a run played to its end shows the same
// time twice. While a step that may end early on the block contact is still to end, the length
// is what the run lasts at most: "Время теста: 0:12.3 / до 1:05.0".
class RunProgressText {
public:
    static QString of(qint64 playedMs, qint64 totalMs, bool totalIsLimit);
    // Before a COMTRADE recording plays, its check through the data: "Проверка записи: 42 %".
    static QString ofCheck(int percent);
};
