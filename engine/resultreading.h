#pragma once

#include "model/resultbasis.h"

#include <optional>

class Project;

// The context results are read in by this process with the debounce time the contact is read
// with (the window's preference, or what relvex-cli run reads the contact with: the one its
// runs are given in EngineConfig), and the recording's files on disk, the data file found as a
// run finds it. It is what the rules of which results hold compare with.
ResultContext resultContextReadWith(double debounceSeconds);

// A project just read from a file: results the file does not say how they were read are taken
// as read here; the others stay only if they were read as results are read here, of the
// recording as it is now (model/resultbasis). Without a debounce time (a reader that detects
// nothing, as relvex-cli's), results the file does not say how they were read are taken as read
// without one, and each test's results are judged by the one they were read with.
void keepResultsReadHere(Project& project, std::optional<double> debounceSeconds);
