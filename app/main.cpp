/*
 * Prepares the process-wide settings, then shows the main window and returns the event loop's exit
 * code.
 */
#include "app/identity.h"
#include "app/loghandler.h"
#include "app/qttranslations.h"
#include "ui/window/mainwindow.h"

#include <QApplication>

#include <memory>

int main(int argc, char* argv[])
{
    auto application = std::make_unique<QApplication>(argc, argv);
    Identity::setLocalCodec();
    // Precedes the translations so that their warning passes through this handler.
    LogHandler::install();
    Identity::apply();
    if (!QtTranslations::install(*application))
        qWarning("Qt's Russian texts (qtbase_ru) were not found: standard buttons and file dialogs stay in English");

    auto window = std::make_unique<MainWindow>();
    window->show();
    const int result = application->exec();

    // Widgets must be destroyed while the QApplication still exists.
    window.reset();
    application.reset();
    return result;
}
