#pragma once

#include "record/runrecord.h"

class QStatusBar;
class QWidget;

// What the user is told once a run's record was kept: where it was written (in the status line,
// for long enough to be read), why it could not be, or nothing when none was wanted or nothing
// played.
namespace RunRecordNotice {

void show(QWidget* parent, QStatusBar* statusBar, const RunRecord::Kept& kept);

} // namespace RunRecordNotice
