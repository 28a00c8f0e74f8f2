#pragma once

#include "model/resultbasis.h"

// The context results are read in by this process: the debounce time the engine detects with,
// and the recording's files on disk, the data file found as a run finds it.
ResultContext processResultContext();
