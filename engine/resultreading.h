#pragma once

#include "model/resultbasis.h"

#include <optional>

class Project;

// The debounce time results are read with in this process: the window's preference, or what
// relvex-cli run reads the contact with; 0 until it is set. It is what the rules of which
// results hold compare with; the engine's runs do not read it, their caller gives them theirs
// (EngineConfig), from the same preference.
void setResultDebounce(double seconds);
double resultDebounce();

// The context results are read in by this process: the debounce time above, and the
// recording's files on disk, the data file found as a run finds it.
ResultContext processResultContext();

// A project just read from a file: results the file does not say how they were read are taken
// as read here; the others stay only if they were read as results are read here, of the
// recording as it is now (model/resultbasis). Without a debounce time (a reader that detects
// nothing, as relvex-cli's), each test's results are judged by the one they were read with.
void keepResultsReadHere(Project& project, std::optional<double> debounceSeconds);
