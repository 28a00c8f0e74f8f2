#pragma once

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
// The code page of the log records on the standard error stream.
QTextCodec* logCodec();
void apply();

} // namespace Identity
