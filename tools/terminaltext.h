#pragma once

#include <QString>

// Text from files and from the crate server goes to the terminal as text the user reads, never
// as instructions to the terminal: an escape sequence in a project name could move the cursor,
// rewrite what was printed before or set the window title, and a carriage return could make one
// name overwrite another. Control characters are shown escaped instead, as the C language writes
// them (\r, \n, \t, \x1b, \u0085), and so are the invisible marks that reverse the direction of
// the text around them. JSON output escapes them by itself.
QString terminalText(const QString& text);
