/*
 * Runs the user's actions on tests and steps as named edits. An action first settles whether it
 * goes ahead (a question answered, a test selected, a fault offered), then makes an
 * EditHistory::Named and hands the work to TestsList or StepEdits. The Named lives to the end of
 * the function, so a record() made during the work gets its name and the selection from before the
 * work. Nothing here calls record() itself.
 */
#include "ui/project/projectedits.h"

#include "model/project.h"
#include "ui/dialogs/dialogs.h"
#include "ui/project/edithistory.h"
#include "ui/project/testslist.h"

ProjectEdits::ProjectEdits(Project* openProject, EditHistory* editHistory, TestsList* testsList, StepTable* steps,
                           QWidget* parentOfQuestions, QObject* parent)
    : QObject(parent), project(openProject), history(editHistory), tests(testsList), stepEdits(openProject, steps),
      questionParent(parentOfQuestions)
{
    // The list is given a pointer to a member, which is valid only while this object lives.
    tests->followStepEdits(&stepEdits);
}

bool ProjectEdits::ask(QWidget* parent, const QString& text)
{
    // Any answer but Yes counts as a refusal.
    return Dialogs::instance().question(parent, tr("Внимание"), text, QMessageBox::Yes | QMessageBox::No,
                                        QMessageBox::NoButton)
           == QMessageBox::Yes;
}

void ProjectEdits::addTest()
{
    const EditHistory::Named edit(*history, tr("добавление теста"));
    tests->addTest();
}

void ProjectEdits::copyTest()
{
    const EditHistory::Named edit(*history, tr("копирование теста"));
    tests->copySelectedTest();
}

void ProjectEdits::removeSelectedTest()
{
    // A test goes with its steps and results: the user says so first, as for steps.
    const Test* selected = tests->selectedTest();
    if (!selected)
        return;
    // Asked before the Named is made, so editing() stays false while the box is open and a refusal
    // leaves no name behind.
    if (!ask(questionParent, tr("Удалить тест \"%1\"?").arg(QString::fromUtf8(selected->name))))
        return;
    const EditHistory::Named edit(*history, tr("удаление теста"));
    tests->removeSelectedTest();
}

void ProjectEdits::removeAllTests()
{
    if (!ask(questionParent, tr("Удалить все тесты?")))
        return;
    const EditHistory::Named edit(*history, tr("удаление всех тестов"));
    tests->removeAllTests();
}

void ProjectEdits::clearActiveTest()
{
    if (!ask(questionParent, tr("Очистить тест полностью?")))
        return;
    const EditHistory::Named edit(*history, tr("очистка теста"));
    tests->clearActiveTest();
}

void ProjectEdits::resetActiveResults()
{
    if (!ask(questionParent, tr("Сбросить результаты теста?")))
        return;
    const EditHistory::Named edit(*history, tr("сброс результатов"));
    // Without an active test nothing is reset, but the selection is processed all the same.
    if (project->activeTest())
        tests->resetResults(project->activeTestIndex);
    tests->processSelection();
}

void ProjectEdits::addManualStep()
{
    const EditHistory::Named edit(*history, tr("добавление воздействия"));
    // A test made here because there was none falls under the same edit name as the step.
    tests->addTestIfNone();
    stepEdits.addManualStep();
    // Emitted while the Named still lives, so directly connected slots run inside the edit.
    emit signalAdded();
}

void ProjectEdits::addComtradeSignal()
{
    const EditHistory::Named edit(*history, tr("добавление сигнала из COMTRADE"));
    tests->addTestIfNone();
    stepEdits.addComtradeSignal();
    emit signalAdded();
}

void ProjectEdits::copySteps()
{
    const EditHistory::Named edit(*history, tr("копирование воздействия"));
    stepEdits.copySelectedSteps();
}

void ProjectEdits::removeSteps()
{
    const EditHistory::Named edit(*history, tr("удаление воздействия"));
    stepEdits.removeSelectedSteps();
}

void ProjectEdits::insertStep()
{
    const EditHistory::Named edit(*history, tr("вставка воздействия"));
    stepEdits.insertStepAboveSelected();
}

void ProjectEdits::moveStepsUp()
{
    const EditHistory::Named edit(*history, tr("перемещение вверх"));
    stepEdits.moveSelectedSteps(StepOrder::Direction::Up);
}

void ProjectEdits::moveStepsDown()
{
    const EditHistory::Named edit(*history, tr("перемещение вниз"));
    stepEdits.moveSelectedSteps(StepOrder::Direction::Down);
}

void ProjectEdits::enterFault()
{
    if (!stepEdits.faultOffered())
        return;
    const EditHistory::Named edit(*history, tr("задание КЗ"));
    // editing() is true until this returns, which tells others that an edit is still under way.
    stepEdits.enterFault(questionParent);
}
