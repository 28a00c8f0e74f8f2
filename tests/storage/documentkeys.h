#pragma once

#include <QJsonObject>
#include <QStringList>

// Checks that a project document holds exactly the keys of the file format in every object:
// root, settings, each test, step, harmonic, block state and COMTRADE signal. A test with a
// signal whose last run was cut short holds "interrupted" (true) and "interruptedStep" as well.
namespace DocumentKeys {

// One line per object whose keys differ ("tests[0].signalManual[1]: missing timeout"); empty
// when every object is complete.
QStringList problems(const QJsonObject& root);

} // namespace DocumentKeys
