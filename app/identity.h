#pragma once

class QCoreApplication;

// The identity that locates the settings store and names the windows, and the Windows-1251
// codec for local 8-bit text. Set once at start-up, before anything logs or reads preferences.
namespace Identity {

constexpr const char kApplicationName[] = "Relvex";
constexpr const char kOrganizationName[] = "Relvex";
constexpr const char kOrganizationDomain[] = "relvex.local";

void setLocalCodec();
void apply();

} // namespace Identity
