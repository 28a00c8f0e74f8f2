#pragma once

#include "model/project.h"

#include <QByteArray>
#include <QJsonObject>

// The JSON document of a project file. Every key is always written; on reading, a key that is
// missing or holds another JSON type gives 0, false or empty (not the defaults of a new
// project), and the first kMaxBlockStates results and kMaxHarmonics harmonics are taken.
namespace ProjectDocument {

QJsonObject toJson(const Project& project);
Project fromJson(const QJsonObject& root);

// UTF-8 text in the toolkit's indented form.
QByteArray toText(const Project& project);
// False when the text is not JSON; a top level that is not an object reads as an empty object.
bool fromText(const QByteArray& text, Project& project);

} // namespace ProjectDocument
