#pragma once

#include "model/testobject.h"

#include <QJsonObject>

// The project file's "testObject": the relay under test. Written only for a project that has
// one. On reading, a key that is missing or holds another JSON type gives the value of a new
// test object (ProtectionStage::defaults of the stage's kind for a stage); a signal or curve of
// an unknown name is left out or read as definite time. Values are taken as stored, impossible
// ones included: validate() says what is wrong with them, and nothing plays from them unchecked.
namespace TestObjectDocument {

QJsonObject toJson(const TestObject& object);
TestObject fromJson(const QJsonObject& object);
// One stage, as "stages" holds it; also the copy a time characteristic test keeps of its stage.
QJsonObject stageToJson(const ProtectionStage& stage);
ProtectionStage stageFromJson(const QJsonObject& object);

} // namespace TestObjectDocument
