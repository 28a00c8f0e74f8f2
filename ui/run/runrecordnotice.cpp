/*
 * Turns the outcome of keeping a run's record into at most one message: a timed status line text
 * for a written record, a dialog when the project has no file yet, and the write failure report
 * when writing failed.
 */
#include "ui/run/runrecordnotice.h"

#include "ui/dialogs/dialogs.h"
#include "ui/project/writefailure.h"

#include <QCoreApplication>
#include <QStatusBar>

namespace RunRecordNotice {

namespace {

// A message in the status line covers the crate's status beneath it, so it stays only long
// enough to be read.
constexpr int kStatusMessageMs = 10000;

QString tr(const char* text)
{
    return QCoreApplication::translate("RunRecordNotice", text);
}

} // namespace

void show(QWidget* parent, QStatusBar* statusBar, const RunRecord::Kept& kept)
{
    // There is no default label: an outcome without a case would pass in silence, so a new one
    // needs its case here.
    switch (kept.outcome) {
    case RunRecord::Kept::Outcome::Written:
        statusBar->showMessage(tr("Запись испытания: %1").arg(kept.configurationPath), kStatusMessageMs);
        break;
    case RunRecord::Kept::Outcome::NoProjectFile:
        Dialogs::instance().critical(parent, tr("Запись испытания"),
                                     tr("Запись испытания не сохранена: у проекта ещё нет файла, рядом с которым "
                                        "её можно положить. Сохраните проект."));
        break;
    case RunRecord::Kept::Outcome::Failed:
        WriteFailure::show(parent, kept.failure, kept.configurationPath, kept.reason);
        break;
    case RunRecord::Kept::Outcome::NotWanted:
    case RunRecord::Kept::Outcome::NothingPlayed:
        break;
    }
}

} // namespace RunRecordNotice
