#pragma once

#include "platform/vmkapi/vmkapi.h"

#include <QByteArray>

// What the engine's caller tells it instead of the process: where the crate server listens and
// how long the block contact must keep a new level before the change counts.
struct EngineConfig {
    // The crate server; the crate libraries let VMK_SERVER=HOST:PORT override it
    // (docs/simulator.md), for tests and for a server on another port.
    QByteArray serverHost = VMK_DEFAULT_ADDRESS;
    int serverPort = VMK_DEFAULT_PORT;
    // The debounce of the block contact in seconds ("BlockStateIgnoreTime" in the window's
    // preferences).
    double blockStateIgnoreTime = 0.0;
};
