// The edits of the active test's steps without a window or a tests list: what each does to the
// steps through the step table's model, which steps it leaves selected, and what it reports for
// the list to follow.

#include "model/project.h"
#include "ui/steps/stepedits.h"
#include "ui/steps/stepsmodel.h"
#include "ui/steps/stepsview.h"
#include "ui/steps/steptable.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Steps told apart by their current A: 100, 200, 300 …
Test manualTest(int steps)
{
    Test test(QByteArray("m"));
    for (int i = 0; i < steps; ++i) {
        ManualStep step;
        step.currentARms = 100 * (i + 1);
        test.addStep(step);
    }
    return test;
}

// Members are built in declaration order and destroyed in reverse. The view and project must
// therefore precede the step table that takes their addresses, and the edits must precede the
// spies that connect to them.
struct Fixture {
    explicit Fixture(const Test& test)
    {
        project.tests.push_back(test);
        project.activeTestIndex = 0;
        view.resize(800, 400);
        // The step table was built while the project was still empty, so it is reset once the test
        // is in place and active. The model tester is attached only after that.
        steps.reset();
        // From here on, a model signal or index that breaks the item model contract during an edit
        // fails the running test, even where no comparison looks at the model.
        tester = std::make_unique<QAbstractItemModelTester>(steps.model(),
                                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
    }
    Test& test() { return project.tests[0]; }
    // Reads the steps from the test itself, not from the model, so a comparison shows the stored
    // order.
    QList<int> currents()
    {
        QList<int> shown;
        for (quint16 i = 0; i < test().stepCount(); ++i)
            shown << test().step(i)->currentARms;
        return shown;
    }

    Project project;
    StepsView view;
    StepTable steps{&view, &project};
    StepEdits edits{&project, &steps};
    std::unique_ptr<QAbstractItemModelTester> tester;
    QSignalSpy kindChanged{&edits, &StepEdits::kindChanged};
    QSignalSpy signalAdded{&edits, &StepEdits::signalAdded};
    QSignalSpy stepsChanged{&edits, &StepEdits::stepsChanged};
    QSignalSpy modified{&edits, &StepEdits::modified};
};

} // namespace

class TestStepEdits : public QObject {
    Q_OBJECT

private slots:
    void theFirstAndTheLastStepChangeTheKind();
    void copyAppendsTheSelectedSteps();
    void insertGoesAboveTheFirstSelected();
    void movedStepsStaySelected();
    void nothingToDoChangesNothing();
    void recordingAddedAndRemovedUnselected();
};

void TestStepEdits::theFirstAndTheLastStepChangeTheKind()
{
    Fixture f{Test("n")};
    f.edits.addManualStep();
    QCOMPARE(f.test().type(), TestType::Manual);
    QCOMPARE(f.steps.model()->rowCount(), 1);
    QCOMPARE(f.kindChanged.count(), 1);
    QCOMPARE(f.signalAdded.count(), 1);
    QCOMPARE(f.modified.count(), 1);
    // A second step leaves the test a manual one.
    f.edits.addManualStep();
    QCOMPARE(f.test().stepCount(), quint16(2));
    QCOMPARE(f.kindChanged.count(), 1);
    QCOMPARE(f.signalAdded.count(), 2);

    // Both rows go in one edit: modified rises from 2 to 3, not to 4, and losing the last step
    // brings the second change of kind.
    f.steps.selectRows({0, 1});
    f.edits.removeSelectedSteps();
    QCOMPARE(f.test().type(), TestType::None);
    QCOMPARE(f.kindChanged.count(), 2);
    QCOMPARE(f.modified.count(), 3);
}

void TestStepEdits::copyAppendsTheSelectedSteps()
{
    Fixture f{manualTest(3)};
    f.steps.selectRows({0, 2});
    f.edits.copySelectedSteps();
    // Rows 0 and 2 are copied in row order to the end, not beside their originals: 100 and 300
    // follow the old last step, 300.
    QCOMPARE(f.currents(), (QList<int>{100, 200, 300, 100, 300}));
    // The selection shrinks to row 0 and does not jump to the copies in rows 3 and 4.
    QCOMPARE(f.steps.selectedRows(), std::vector<int>{0});
    QCOMPARE(f.stepsChanged.count(), 1);
    QCOMPARE(f.kindChanged.count(), 0);
    QCOMPARE(f.modified.count(), 1);
}

void TestStepEdits::insertGoesAboveTheFirstSelected()
{
    Fixture f{manualTest(3)};
    f.steps.selectRows({1, 2});
    f.edits.insertStepAboveSelected();
    QCOMPARE(f.test().stepCount(), quint16(4));
    QCOMPARE(f.test().step(0)->currentARms, 100);
    QCOMPARE(f.test().step(2)->currentARms, 200);
    QCOMPARE(f.test().step(3)->currentARms, 300);
    // The new step takes row 1, the upper of the two selected rows, and is the only one left
    // selected; the steps of 200 and 300 shift down to rows 2 and 3.
    QCOMPARE(f.steps.selectedRows(), std::vector<int>{1});
    QCOMPARE(f.stepsChanged.count(), 1);
    QCOMPARE(f.modified.count(), 1);
}

void TestStepEdits::movedStepsStaySelected()
{
    Fixture f{manualTest(4)};
    f.steps.selectRows({1, 3});
    f.edits.moveSelectedSteps(StepOrder::Direction::Up);
    // Each selected step swaps with the unselected one above it: 200 passes 100, and 400 passes
    // 300.
    QCOMPARE(f.currents(), (QList<int>{200, 100, 400, 300}));
    QCOMPARE(f.steps.selectedRows(), (std::vector<int>{0, 2}));
    // Nothing is selected anew here: the move down works on rows 0 and 2 as the move up left them,
    // which is why it restores the first order.
    f.edits.moveSelectedSteps(StepOrder::Direction::Down);
    QCOMPARE(f.currents(), (QList<int>{100, 200, 300, 400}));
    QCOMPARE(f.steps.selectedRows(), (std::vector<int>{1, 3}));
    QCOMPARE(f.stepsChanged.count(), 2);
    QCOMPARE(f.modified.count(), 2);
}

// Without a selection, or with nothing to move past, an edit is no edit.
void TestStepEdits::nothingToDoChangesNothing()
{
    Fixture f{manualTest(2)};
    f.steps.selectRows({});
    f.edits.copySelectedSteps();
    f.edits.removeSelectedSteps();
    f.edits.insertStepAboveSelected();
    f.steps.selectRows({0});
    // Row 0 has no row above it. The counts below cover this call and the three made without a
    // selection.
    f.edits.moveSelectedSteps(StepOrder::Direction::Up);
    QCOMPARE(f.currents(), (QList<int>{100, 200}));
    QCOMPARE(f.modified.count(), 0);
    QCOMPARE(f.stepsChanged.count(), 0);
}

void TestStepEdits::recordingAddedAndRemovedUnselected()
{
    Fixture f{Test("n")};
    f.edits.addComtradeSignal();
    QCOMPARE(f.test().type(), TestType::Comtrade);
    // The same model changes its columns with the kind of test.
    QCOMPARE(f.steps.model()->columnCount(), StepsModel::kRecordingColumnCount);
    QCOMPARE(f.kindChanged.count(), 1);
    QCOMPARE(f.signalAdded.count(), 1);
    // A manual test takes no recording.
    Fixture manual{manualTest(1)};
    manual.edits.addComtradeSignal();
    QCOMPARE(manual.test().type(), TestType::Manual);
    QCOMPARE(manual.kindChanged.count(), 0);

    // With a recording, removal needs no selection, whereas the same call on a manual test with
    // nothing selected removes nothing.
    f.steps.selectRows({});
    f.edits.removeSelectedSteps();
    QCOMPARE(f.test().type(), TestType::None);
    QCOMPARE(f.kindChanged.count(), 2);
}

QTEST_MAIN(TestStepEdits)
#include "tst_stepedits.moc"
