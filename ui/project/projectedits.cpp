#include "ui/project/projectedits.h"

#include "model/project.h"
#include "ui/dialogs/dialogs.h"
#include "ui/project/edithistory.h"
#include "ui/project/testslist.h"

ProjectEdits::ProjectEdits(const Project* openProject, EditHistory* editHistory, TestsList* testsList,
                           QWidget* parentOfQuestions, QObject* parent)
    : QObject(parent), project(openProject), history(editHistory), tests(testsList), questionParent(parentOfQuestions)
{
}

bool ProjectEdits::ask(QWidget* parent, const QString& text)
{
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
    if (project->activeTest())
        tests->resetResults(project->activeTestIndex);
    tests->processSelection();
}

void ProjectEdits::addManualStep()
{
    const EditHistory::Named edit(*history, tr("добавление воздействия"));
    tests->addManualStep();
    emit signalAdded();
}

void ProjectEdits::addComtradeSignal()
{
    const EditHistory::Named edit(*history, tr("добавление сигнала из COMTRADE"));
    tests->addComtradeSignal();
    emit signalAdded();
}

void ProjectEdits::copySteps()
{
    const EditHistory::Named edit(*history, tr("копирование воздействия"));
    tests->copySelectedSteps();
}

void ProjectEdits::removeSteps()
{
    const EditHistory::Named edit(*history, tr("удаление воздействия"));
    tests->removeSelectedSteps();
}

void ProjectEdits::insertStep()
{
    const EditHistory::Named edit(*history, tr("вставка воздействия"));
    tests->insertStepAboveSelected();
}

void ProjectEdits::moveStepsUp()
{
    const EditHistory::Named edit(*history, tr("перемещение вверх"));
    tests->moveSelectedSteps(StepOrder::Direction::Up);
}

void ProjectEdits::moveStepsDown()
{
    const EditHistory::Named edit(*history, tr("перемещение вниз"));
    tests->moveSelectedSteps(StepOrder::Direction::Down);
}
