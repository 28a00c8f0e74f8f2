#pragma once

#include "model/project.h"

#include <QJsonObject>

// The simulated crate's device under test set as the project's relay: the "device" a crate file
// and the `device` control request take (docs/simulator.md), made from the test object and the
// sensor coefficients, so that a test plan can be rehearsed against a device that behaves as the
// real one is set.
//
// Each stage becomes an element on its signals: the primary pickup is turned into output volts
// RMS as a run plays it (ManualRun::outputRmsVolts, at the test object's nominal frequency), its
// definite time into "operateDelayMs" or its curve into "curve" and "tms", its reset ratio and
// reset time into "resetRatio" and "resetDelayMs". A stage whose signals have different
// coefficients becomes one element per pickup in volts, as one element has one pickup.
namespace DeviceDescription {

// None when the project has no test object or the object has problems (validate()).
std::optional<QJsonObject> of(const Project& project);

} // namespace DeviceDescription
