/*
 * Builds the About text afresh on each call, so its sentences follow the translator installed at
 * that moment; the version from the build configuration and the year are joined in between as
 * plain strings that no translation can change.
 */
#include "ui/window/abouttext.h"

#include "buildconfig.h"

#include <QCoreApplication>

namespace AboutText {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("AboutText", text);
}

} // namespace

QString text()
{
    return tr("Программа предназначена для проверки модулей управления\n"
              "релейной защиты. Она подаёт на проверяемый модуль\n"
              "последовательность тестовых сигналов согласно настраиваемым\n"
              "параметрам и измеряет моменты срабатывания сигнала \"Блок контакт\".\n\n"
              "Версия ")
           + QString::fromLatin1(BuildConfig::kVersion) + QStringLiteral("\n\n") + tr("Relvex ")
           + QStringLiteral("2023") + tr(" г.");
}

} // namespace AboutText
