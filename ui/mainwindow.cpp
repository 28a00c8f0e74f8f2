#include "ui/mainwindow.h"

#include <QCoreApplication>

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent), project(QByteArray("Новый проект"))
{
    setWindowTitle(QCoreApplication::applicationName() + QStringLiteral(" - ")
                   + QString::fromUtf8(project.name));
    resize(978, 571);
}
