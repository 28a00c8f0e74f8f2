#pragma once

// The server's log: one line per event on standard error, with a time stamp.

namespace vmksim {

void simLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Tests that run the server in-process silence it.
void setSimLogEnabled(bool enabled);

} // namespace vmksim
