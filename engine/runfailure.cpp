#include "engine/runfailure.h"

#include <exception>
#include <new>

RunFailure RunFailure::configuration(const char* role, const QString& problem)
{
    return {Kind::Configuration,
            QStringLiteral("Configure error (Vmk70 module, %1): %2").arg(QLatin1String(role), problem)};
}

RunFailure RunFailure::missingModule(const QString& message)
{
    return {Kind::MissingModule, message};
}

RunFailure RunFailure::signal(const SynthError& error)
{
    return {Kind::Signal, error.message};
}

RunFailure RunFailure::start(bool withSlave)
{
    return {Kind::Start, withSlave ? QStringLiteral("Невозможен синхронный запуск модулей")
                                   : QStringLiteral("Невозможно запустить модуль")};
}

RunFailure RunFailure::send(const char* module, int result, int requested)
{
    if (result < 0)
        return {Kind::Send, QStringLiteral("%1 data send error %2").arg(QLatin1String(module)).arg(result)};
    return {Kind::Send, QStringLiteral("%1 too long pack, sent %2 of %3")
                            .arg(QLatin1String(module))
                            .arg(result)
                            .arg(requested)};
}

RunFailure RunFailure::notEnoughPerformance()
{
    return {Kind::Performance, QStringLiteral("Not enough performance")};
}

RunFailure RunFailure::inputNotReady()
{
    return {Kind::Input, QStringLiteral("Input data not ready")};
}

RunFailure RunFailure::thrown()
{
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return {Kind::Unexpected, QStringLiteral("Not enough memory")};
    } catch (const std::exception& e) {
        return {Kind::Unexpected, QString::fromLocal8Bit(e.what())};
    } catch (...) {
        return {Kind::Unexpected, QStringLiteral("Unexpected failure")};
    }
}
