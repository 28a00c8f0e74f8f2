#include "app/identity.h"
#include "app/loghandler.h"

#include <QCoreApplication>

// Usage: loghandler_probe TYPE TEXT [TYPE TEXT ...], TYPE one of d w c f i.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    Identity::setLocalCodec();
    LogHandler::install();
    // argv is UTF-8; arguments() would decode it with the 1251 codec set above.
    for (int i = 1; i + 1 < argc; i += 2) {
        const char* text = argv[i + 1];
        switch (argv[i][0]) {
        case 'd': qDebug("%s", text); break;
        case 'w': qWarning("%s", text); break;
        case 'c': qCritical("%s", text); break;
        case 'i': qInfo("%s", text); break;
        case 'f': qFatal("%s", text); break;
        }
    }
    return 0;
}
