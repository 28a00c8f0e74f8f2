#pragma once

#include <QByteArray>

class QCoreApplication;
class QTextCodec;

// The identity that locates the settings store and names the windows, and the Windows-1251
// code page of local 8-bit text and of the log. Set once at start-up, before anything logs or
// reads preferences.
namespace Identity {

constexpr const char kApplicationName[] = "Relvex";
constexpr const char kOrganizationName[] = "Relvex";
constexpr const char kOrganizationDomain[] = "relvex.local";

void setLocalCodec();
// The code page of the log records on the standard error stream: the terminal's, as the locale
// of the process names it (logCodecFor the first of LC_ALL, LC_CTYPE and LANG that is set);
// Windows-1251 on Windows.
QTextCodec* logCodec();
// The code set a locale name gives ("ru_RU.UTF-8", "ru_RU.CP1251@euro"): UTF-8 under a UTF-8
// locale, the code page it names where the toolkit knows it, and Windows-1251 where it names
// none (the C locale) or an unknown one.
QTextCodec* logCodecFor(const QByteArray& localeName);
void apply();

} // namespace Identity
