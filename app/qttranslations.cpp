#include "app/qttranslations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

// The widgets' own texts live in qtbase; the program uses no module with texts of its own.
const char* const kCatalogue = "qtbase_ru";

} // namespace

namespace QtTranslations {

QStringList searchPath(const QString& applicationDir)
{
    return {QDir(applicationDir).filePath(QStringLiteral("translations")),
            QLibraryInfo::location(QLibraryInfo::TranslationsPath)};
}

bool install(QCoreApplication& application)
{
    const QString name = QString::fromLatin1(kCatalogue);
    for (const QString& folder : searchPath(QCoreApplication::applicationDirPath())) {
        auto* translator = new QTranslator(&application);
        if (translator->load(name, folder) && QCoreApplication::installTranslator(translator))
            return true;
        delete translator;
    }
    return false;
}

} // namespace QtTranslations
