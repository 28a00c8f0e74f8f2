/*
 * Makes the failure that a stage of a run reports, pairing a message for the user with the
 * technical details. Most messages are joined from the module's name, what went wrong and what to
 * do next. The functions only build and return a value; showing or logging it is left to the
 * caller.
 */
#include "engine/runfailure.h"

#include "hardware/errortext.h"
#include "platform/vmk70api/vmk70api.h"

#include <QCoreApplication>

#include <exception>
#include <new>

namespace {

// RunFailure is a plain struct without a tr() of its own, so the context is named here; it must
// match the one in QT_TRANSLATE_NOOP below, or that text would not be found.
QString tr(const char* text)
{
    return QCoreApplication::translate("RunFailure", text);
}

QString moduleName(const char* role)
{
    // Only the exact lower-case "slave" gives the slave's name; anything else, "Slave" included,
    // is named as the main module.
    return qstrcmp(role, "slave") == 0 ? tr("Дополнительный модуль VMK70") : tr("Основной модуль VMK70");
}

QString configureDetails(const char* role, const QString& problem)
{
    return QStringLiteral("Configure error (Vmk70 module, %1): %2").arg(QLatin1String(role), problem);
}

// The macro only marks the text for extraction. It is translated at each use through tr(), when a
// translator may already be installed, which it might not be while constants are initialised.
const char kSearchAgain[] = QT_TRANSLATE_NOOP("RunFailure", "Выберите «Проект › Найти модули» и запустите тест снова.");

// What a library code met while the modules are configured means to the user, and what to do.
QString configurationAdvice(int code)
{
    // Codes are grouped by what the user can do about them, so different causes may share one
    // advice.
    switch (code) {
    case VMK70_E_NOT_OPEN:
    case VMK70_E_CONNECT:
    case VMK70_E_IO:
    case VMK70_E_TIMEOUT:
        return tr("Связь с крейтом потеряна. Проверьте, что сервер крейтов запущен, а крейт включён и "
                  "подключён, затем выберите «Проект › Найти модули» и запустите тест снова.");
    case VMK70_E_NO_CRATE:
    case VMK70_E_NO_MODULE:
        return tr("Крейт или модуль больше не виден серверу крейтов. Проверьте крейт, затем выберите "
                  "«Проект › Найти модули» и запустите тест снова.");
    case VMK70_E_BUSY:
        return tr("Модуль занят другой программой. Закройте её, затем выберите «Проект › Найти модули» и "
                  "запустите тест снова.");
    case VMK70_E_OPEN_FAILED:
        return tr("Модуль не отвечает. Выберите «Проект › Найти модули»: программа сбросит модуль и откроет "
                  "его снова; затем запустите тест.");
    case VMK70_E_CONFIG:
    case VMK70_E_NOT_CONFIGURED:
        return tr("Модуль не принял настройку. ") + tr(kSearchAgain)
            + tr(" Если ошибка повторится, выключите и снова включите крейт.");
    // A code not named above still gets advice, so the message does not end without a next step.
    default:
        return tr("Модуль сообщил об ошибке. ") + tr(kSearchAgain)
            + tr(" Если ошибка повторится, перезапустите сервер крейтов.");
    }
}

} // namespace

RunFailure RunFailure::configuration(const char* role, int code)
{
    // The code is used twice: for the advice in the message and for the library's own text in the
    // details.
    return {Kind::Configuration,
            QStringLiteral("%1 %2 %3").arg(moduleName(role), tr("не настроен для теста."), configurationAdvice(code)),
            configureDetails(role, errorText(CrateLibrary::Vmk70api, code))};
}

RunFailure RunFailure::configuration(const char* role, const QString& problem)
{
    // The problem itself appears only in the details; the message just says that the test cannot
    // be played with what the module reports.
    return {Kind::Configuration,
            QStringLiteral("%1 %2 %3")
                .arg(moduleName(role), tr("сообщает параметры, с которыми тест не воспроизвести."), tr(kSearchAgain)),
            configureDetails(role, problem)};
}

RunFailure RunFailure::noCrate()
{
    return {Kind::NoCrate,
            tr("Крейт с модулями VMK70 не найден, тест не запущен. Проверьте, что сервер крейтов запущен, а крейт "
               "включён и подключён: программа найдёт его сама, или выберите «Проект › Найти модули»."),
            QString()};
}

RunFailure RunFailure::missingModule(const QString& message)
{
    // The caller words the whole message, so there is nothing to add as details.
    return {Kind::MissingModule, message, QString()};
}

RunFailure RunFailure::signal(const SynthError& error, const QString& details)
{
    return {Kind::Signal, error.message, details};
}

RunFailure RunFailure::start(bool withSlave)
{
    return {Kind::Start,
            withSlave ? QStringLiteral("Невозможен синхронный запуск модулей")
                      : QStringLiteral("Невозможно запустить модуль"),
            QString()};
}

// Call this only for a send that has failed: result is not compared with requested, so even 9 of 9
// would be worded as a short send.
RunFailure RunFailure::send(const char* module, int result, int requested)
{
    // Callers name the module with a capital letter, as the details print it, while moduleName()
    // expects the lower-case role.
    const QString message = QStringLiteral("%1 %2 %3").arg(moduleName(qstrcmp(module, "Slave") == 0 ? "slave" : "master"),
                                                          tr("не принял сигнал, тест прерван."), tr(kSearchAgain));
    // A negative result is an error code; zero or more is the amount taken, so 0 of 9 is reported
    // as a short send.
    if (result < 0)
        return {Kind::Send, message, QStringLiteral("%1 data send error %2").arg(QLatin1String(module)).arg(result)};
    return {Kind::Send, message,
            QStringLiteral("%1 too long pack, sent %2 of %3").arg(QLatin1String(module)).arg(result).arg(requested)};
}

RunFailure RunFailure::notEnoughPerformance()
{
    return {Kind::Performance,
            tr("Компьютер не успел подготовить сигнал вовремя, тест прерван. Закройте другие программы и "
               "запустите тест снова."),
            QStringLiteral("Not enough performance")};
}

RunFailure RunFailure::inputNotReady()
{
    return {Kind::Input,
            tr("Состояние блок-контакта не пришло от крейта вовремя, тест прерван. Проверьте связь с крейтом, "
               "выберите «Проект › Найти модули» и запустите тест снова."),
            QStringLiteral("Input data not ready")};
}

RunFailure RunFailure::linkLost(int code)
{
    // The kind is the same as in inputNotReady(), so code that looks only at the kind cannot tell
    // a broken link from late input.
    return {Kind::Input,
            tr("Связь с крейтом потеряна, тест прерван. Проверьте, что сервер крейтов запущен, а крейт включён и "
               "подключён: программа найдёт его сама, или выберите «Проект › Найти модули»."),
            QStringLiteral("Input data not ready: %1").arg(errorText(CrateLibrary::Vmk70api, code))};
}

// Sorts the exception being handled by throwing it again and catching it by type. With none being
// handled, the bare throw would end the program through std::terminate().
RunFailure RunFailure::thrown()
{
    const QString message = tr("Внутренняя ошибка программы, тест прерван. Сохраните проект и перезапустите программу.");
    try {
        // std::bad_alloc is caught before its base std::exception; in the other order a lack of
        // memory would be reported as an internal error.
        throw;
    } catch (const std::bad_alloc&) {
        return {Kind::Unexpected,
                tr("Не хватило памяти, тест прерван. Закройте другие программы и запустите тест снова."),
                QStringLiteral("Not enough memory")};
    } catch (const std::exception& e) {
        // what() gives plain bytes, which are read in the system's local encoding.
        return {Kind::Unexpected, message, QString::fromLocal8Bit(e.what())};
    } catch (...) {
        return {Kind::Unexpected, message, QStringLiteral("Unexpected failure")};
    }
}

QString RunFailure::fullText(const QString& message, const QString& details)
{
    // Without details no line break is added, so the text does not end in an empty line.
    return details.isEmpty() ? message : message + QLatin1Char('\n') + details;
}
