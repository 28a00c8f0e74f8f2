#pragma once

#include <QString>

// What «Справка › О программе» says: what the program is for and its version.
namespace AboutText {

QString text();

} // namespace AboutText
