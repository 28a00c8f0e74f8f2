#pragma once

#include <QStringList>

class QCoreApplication;

// The toolkit's own Russian texts (standard buttons, file dialogs, the context menus of line
// edits), so that they read like the rest of the interface whatever the system's language.
namespace QtTranslations {

// The folders searched, in order: the one beside the program (where a Windows installation
// carries them), then the toolkit's own.
QStringList searchPath(const QString& applicationDir);
// Installs the catalogue on the application; false on a machine without it, where the
// toolkit's English texts stay.
bool install(QCoreApplication& application);

} // namespace QtTranslations
