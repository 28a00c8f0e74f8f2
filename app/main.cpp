#include "app/identity.h"
#include "app/loghandler.h"
#include "ui/mainwindow.h"

#include <QApplication>

#include <memory>

int main(int argc, char* argv[])
{
    auto application = std::make_unique<QApplication>(argc, argv);
    Identity::setLocalCodec();
    LogHandler::install();
    Identity::apply();

    auto window = std::make_unique<MainWindow>();
    window->show();
    const int result = application->exec();

    window.reset();
    application.reset();
    return result;
}
