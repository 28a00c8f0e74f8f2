#pragma once

#include "model/project.h"

#include <QByteArray>
#include <QJsonObject>

// The JSON document of a project file. Every key is always written; on reading, a key that is
// missing or holds another JSON type gives 0, false or empty (not the defaults of a new
// project), and the first kMaxBlockStates results and kMaxHarmonics harmonics are taken.
//
// Later keys are optional and written only where they hold something, so a project that uses
// none of them is stored byte for byte as before: a step's or a recording's assessment
// ("expectedChange" with "expectedTime", "toleranceMinus", "tolerancePlus", "tolerancePercent"), an interrupted run
// ("interrupted", "interruptedStep"), the run record ("saveRunRecord", "runRecordRate",
// missing: off at 4000 per second) and how a run of this program read a test's results
// ("blockStateIgnoreTime" of the test; "recordingFiles" of a COMTRADE signal with "cfgSize",
// "cfgModified", "datSize", "datModified": the files' sizes and modification times in
// milliseconds since the epoch, -1 for a file not found). Results read with those keys hold on
// them (model/resultbasis); without them, they are taken as read where the file is opened.
// A COMTRADE signal's recording in the project's folder or below it is also written relative
// to that folder ("relativeFileName" beside "fileName"), and read back against the folder the
// file is read from (storage/recordingpath); without a folder neither is done.
// "testObject" (storage/testobjectdocument) holds the relay under test where the project has one.
// "pickupSearch" holds a pickup search test with its results.
// "timeCharacteristic" holds a time characteristic test: the stage it judges by, the faulted
// signals, the points and, once played, each point's records.
namespace ProjectDocument {

// A project file is refused beyond these: a few bytes of text per test or step become a
// kilobyte or more in memory, so a small file could otherwise claim all of it. Step indices are
// 16 bits wide.
constexpr int kMaxTests = 1000;
constexpr int kMaxStepsPerTest = 65535;
constexpr qint64 kMaxSteps = 100000;

// `folder`: where the project file lies, for the recordings beside it; empty for none.
QJsonObject toJson(const Project& project, const QString& folder = QString());
Project fromJson(const QJsonObject& root, const QString& folder = QString());

// UTF-8 text in the toolkit's indented form.
QByteArray toText(const Project& project, const QString& folder = QString());
// The text a project file holds: the indented form, or the compact one where the indented form
// is longer than `maxSize` (indentation can make a project of many steps several times longer
// than its content, past what the reader accepts; the reader takes either form). Empty when
// even the compact form is longer.
QByteArray toStoredText(const Project& project, qint64 maxSize, const QString& folder = QString());
// False when the text is not JSON or holds more tests or steps than a project may; a top level
// that is not an object reads as an empty object.
bool fromText(const QByteArray& text, Project& project, const QString& folder = QString());
bool withinLimits(const QJsonObject& root);

} // namespace ProjectDocument
