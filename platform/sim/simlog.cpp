/*
 * Writes timestamped lines to stderr from any thread, unless logging is switched off. Stamp and
 * text are formatted in local buffers first, and the mutex is held just for the output, so lines
 * do not mix.
 */
#include "platform/sim/simlog.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace vmksim {

namespace {
std::atomic<bool> gEnabled{true};
std::mutex gLogMutex;
} // namespace

void setSimLogEnabled(bool enabled)
{
    gEnabled = enabled;
}

void simLog(const char* format, ...)
{
    if (!gEnabled)
        return;
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm parts{};
    localtime_r(&seconds, &parts);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y.%m.%d %H:%M:%S", &parts);
    // Longer messages are cut to 1023 characters by vsnprintf.
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(gLogMutex);
    std::fprintf(stderr, "[%s:%03d vmk-crate-sim] %s\n", stamp, static_cast<int>(millis), text);
    std::fflush(stderr);
}

} // namespace vmksim
