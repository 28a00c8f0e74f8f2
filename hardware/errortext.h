#pragma once

#include <QString>

// Which library a status code came from.
enum class CrateLibrary { Vmkapi = 0, Vmk70api = 1 };

// "(code):" followed by the library's message for the code in three decodings, so that a message
// in any code page stays readable in the log: "fromLocal8bit: … | fromUtf8: … | asIs: …". An
// unknown library gives "<unknown module's message>".
QString errorText(int library, int code);
inline QString errorText(CrateLibrary library, int code)
{
    return errorText(static_cast<int>(library), code);
}
