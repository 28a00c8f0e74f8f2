/*
 * Builds a log text from a status code by asking the library it came from; code 7 from an unknown
 * library gives "(7):<unknown module's message>".
 */
#include "hardware/errortext.h"

#include "platform/vmk70api/vmk70api.h"
#include "platform/vmkapi/vmkapi.h"

QString errorText(int library, int code)
{
    const QString prefix = QStringLiteral("(%1):").arg(code);
    const char* message = nullptr;
    if (library == static_cast<int>(CrateLibrary::Vmkapi))
        message = VMK_GetErrorString(code);
    else if (library == static_cast<int>(CrateLibrary::Vmk70api))
        message = VMK70_GetErrorString(code);
    else
        return prefix + QStringLiteral("<unknown module's message>");
    // With no message from the library, the three labels still appear, each followed by nothing.
    if (!message)
        message = "";
    return prefix
        + QStringLiteral("fromLocal8bit: %1 | fromUtf8: %2 | asIs: %3")
              .arg(QString::fromLocal8Bit(message), QString::fromUtf8(message),
                   QString::fromLatin1(message));
}
