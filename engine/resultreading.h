#pragma once

#include "model/resultbasis.h"

#include <optional>

class Project;

// The context results are read in by this process: the debounce time the engine detects with,
// and the recording's files on disk, the data file found as a run finds it.
ResultContext processResultContext();

// A project just read from a file: results the file does not say how they were read are taken
// as read here; the others stay only if they were read as results are read here, of the
// recording as it is now (model/resultbasis). Without a debounce time (a reader that detects
// nothing, as relvex-cli's), each test's results are judged by the one they were read with.
void keepResultsReadHere(Project& project, std::optional<double> debounceSeconds);
