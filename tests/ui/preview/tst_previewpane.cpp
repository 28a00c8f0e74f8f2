// The signal preview pane in the main window, worked as a user works it (offscreen): shown and
// hidden from "Вид", the phasors of the step the user is on and of every edit at once, the
// test's waveform with zoom, pan and signals to show, the pictures as drawn, the recording in
// the channel dialog, and the contact drawn on the waveform after a run against the simulated
// crate.

#include "tests/ui/channeldialogdriver.h"
#include "tests/ui/windowfixture.h"

#include "preview/comtradewaveform.h"
#include "preview/phasorlayout.h"
#include "preview/waveformlayout.h"
#include "preview/waveformpreviewer.h"
#include "tests/common/expectedtrip.h"
#include "tests/common/simulatedcrate.h"
#include "ui/preview/phasorview.h"
#include "ui/preview/previewpalette.h"
#include "ui/preview/previewpane.h"
#include "ui/preview/waveformview.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QWheelEvent>
#include <QtTest>

using namespace WindowSamples;

namespace {

constexpr int kBuildMs = 30000;
constexpr int kRunTimeoutMs = 60000;

ManualStep typedStep(qint32 amperesA, qint16 degreesA, float seconds)
{
    ManualStep step;
    step.currentARms = amperesA;
    step.currentAPhase = degreesA;
    step.currentBRms = 500;
    step.currentBPhase = -120;
    step.currentCRms = 500;
    step.currentCPhase = 120;
    step.voltageARms = 5774;
    step.voltageBRms = 5774;
    step.voltageBPhase = -120;
    step.voltageCRms = 5774;
    step.voltageCPhase = 120;
    step.voltageRRms = 2887;
    step.timeout = seconds;
    return step;
}

// Three steps that differ in phase A: 1000 A ∠0°, 2000 A ∠−60°, 250 A ∠150°.
Project threeSteps()
{
    Test test("Три воздействия");
    test.addStep(typedStep(1000, 0, 0.5f));
    test.addStep(typedStep(2000, -60, 1.0f));
    test.addStep(typedStep(250, 150, 0.3f));
    return project("p", {test});
}

PreviewPane* paneOf(WindowFixture& fixture)
{
    return fixture.child<PreviewPane>("dockWidgetPreview");
}

bool built(PreviewPane* pane)
{
    return !pane->previewer().isBusy() && !pane->previewer().plot().lanes().empty();
}

void clickCell(StepLines* view, int row, int column)
{
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      view->visualRect(view->model()->index(row, column)).center());
}

void wheel(QWidget* widget, QPointF at, int notches, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWheelEvent event(at, widget->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

// How far a pixel's colour is from another, the largest of the three channels.
int colourDistance(QRgb a, const QColor& b)
{
    return std::max({std::abs(qRed(a) - b.red()), std::abs(qGreen(a) - b.green()), std::abs(qBlue(a) - b.blue())});
}

int pixelsOfColour(const QImage& image, const QRectF& area, const QColor& colour)
{
    int count = 0;
    const QRect r = area.toAlignedRect().intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x)
            count += colourDistance(image.pixel(x, y), colour) <= 24 ? 1 : 0;
    }
    return count;
}

// 2000 A on phase A for 1 s, which trips the simulated device, then no current for `seconds`.
Test overloadThenNothing(const char* name, float seconds)
{
    Test test(name);
    ManualStep overload;
    overload.currentARms = 2000;
    overload.currentAPhase = 120;
    overload.timeout = 1.0f;
    ManualStep none;
    none.timeout = seconds;
    test.addStep(overload);
    test.addStep(none);
    return test;
}

} // namespace

class TestPreviewPane : public QObject {
    Q_OBJECT

private slots:
    void paneIsSwitchedInTheViewMenu();
    void phasorsFollowTheStepAndEveryEdit();
    void waveformZoomsPansAndShowsChosenSignals();
    void picturesAreDrawnWhereTheirLayoutSays();
    void recordingInTheChannelDialog();
    void recordingLargerThanThePreviewMayTake();
    void contactIsDrawnAfterARun();
    void stoppedRunsContactEndsWhereItStopped();
};

void TestPreviewPane::paneIsSwitchedInTheViewMenu()
{
    WindowFixture fixture;
    QVERIFY(!fixture.rememberProject(threeSteps()).isEmpty());
    MainWindow& window = fixture.open();
    PreviewPane* pane = paneOf(fixture);
    QVERIFY(pane);
    QVERIFY(pane->isHidden());
    QAction* action = fixture.action("actionViewPreview");
    QVERIFY(action && action->isCheckable() && !action->isChecked());
    // Hidden, it makes no waveform; shown, it makes the active test's.
    QTest::qWait(300);
    QVERIFY(!pane->previewer().isBusy() && pane->previewer().plot().lanes().empty());
    action->trigger();
    QVERIFY(pane->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(built(pane), kBuildMs);
    QCOMPARE(pane->previewer().plot().duration(), 1.8);
    QVERIFY(action->isChecked());
    QCOMPARE(window.dockWidgetArea(pane), Qt::RightDockWidgetArea);
    // It stays shown the next time the program starts.
    window.close();
    QCOMPARE(fixture.setting(QString::fromLatin1(PreviewPane::kVisibleKey)).toBool(), true);
    fixture.open();
    QVERIFY(paneOf(fixture)->isVisible());
    fixture.action("actionViewPreview")->trigger();
    QVERIFY(paneOf(fixture)->isHidden());
}

void TestPreviewPane::phasorsFollowTheStepAndEveryEdit()
{
    WindowFixture fixture;
    fixture.writeSetting(QString::fromLatin1(PreviewPane::kVisibleKey), true);
    QVERIFY(!fixture.rememberProject(threeSteps()).isEmpty());
    fixture.open();
    PreviewPane* pane = paneOf(fixture);
    PhasorView* view = pane->phasorView();
    QCOMPARE(view->title(), QStringLiteral("Воздействие 1"));

    // The user clicks into the second step: its arrows, 2000 A ∠−60° the longest current.
    clickCell(fixture.stepView(1), 0, 5);
    QCOMPARE(pane->shownStep(), 1);
    QCOMPARE(view->title(), QStringLiteral("Воздействие 2"));
    const PhasorDiagram::Arrow& ia = view->diagram().arrow(OutputSignal::CurrentA);
    QCOMPARE(ia.angle, -60.0);
    QCOMPARE(ia.length, 1.0);
    QVERIFY(std::fabs(ia.x - 0.5) < 1e-12 && std::fabs(ia.y + std::sqrt(3.0) / 2.0) < 1e-12);
    QCOMPARE(view->diagram().arrow(OutputSignal::CurrentB).length, 0.25);
    QCOMPARE(view->diagram().arrow(OutputSignal::VoltageR).length, 0.5);

    // An edit shows at once: IA of the second step to 400 A ∠90°, the phase typed in its row.
    QAbstractItemModel* model = fixture.stepView(1)->model();
    QVERIFY(model->setData(model->index(0, 1), 400, Qt::EditRole));
    QVERIFY(model->setData(model->index(1, 1), 90, Qt::EditRole));
    const PhasorDiagram::Arrow& edited = view->diagram().arrow(OutputSignal::CurrentA);
    QCOMPARE(edited.rms, 400.0);
    QCOMPARE(edited.angle, 90.0);
    // 500 A on B and C is now the largest current.
    QCOMPARE(edited.length, 0.8);
    QVERIFY(std::fabs(edited.x) < 1e-12 && std::fabs(edited.y - 0.8) < 1e-12);
    QVERIFY(view->diagram().componentLines().first().startsWith(QStringLiteral("I1 = ")));

    // Another test: a COMTRADE test has no phasors, and its waveform tab comes forward.
    fixture.action("actionTestAdd")->trigger();
    fixture.action("actionStepComtradeAdd")->trigger();
    QVERIFY(view->diagram().isEmpty());
    QCOMPARE(pane->tabs()->currentIndex(), 1);
}

void TestPreviewPane::waveformZoomsPansAndShowsChosenSignals()
{
    WindowFixture fixture;
    fixture.writeSetting(QString::fromLatin1(PreviewPane::kVisibleKey), true);
    QVERIFY(!fixture.rememberProject(threeSteps()).isEmpty());
    MainWindow& window = fixture.open();
    window.resize(1500, 850);
    PreviewPane* pane = paneOf(fixture);
    pane->tabs()->setCurrentIndex(1);
    QTRY_VERIFY_WITH_TIMEOUT(built(pane), kBuildMs);
    const WaveformPlot& plot = pane->previewer().plot();
    WaveformView* view = pane->waveformView();
    // 0.5 s, 1 s and 0.3 s, marked 1, 2, 3 where each starts.
    QCOMPARE(plot.duration(), 1.8);
    QCOMPARE(int(plot.stepMarks().size()), 3);
    QCOMPARE(plot.stepMarks()[2].number, 3);
    QCOMPARE(plot.stepMarks()[2].time, 1.5);
    QCOMPARE(int(plot.traces().size()), kOutputSignalCount);
    // I0, US and UT are 0 over the whole test: hidden until the user asks for them.
    QStringList visible;
    for (const WaveformPlot::Trace& trace : plot.traces()) {
        if (trace.visible)
            visible << trace.label;
    }
    QCOMPARE(visible, QStringList({"IA", "IB", "IC", "UA", "UB", "UC", "UR"}));
    QCOMPARE(plot.lanes()[0].scale, 5000.0); // 2000 A √2 = 2828 A peak
    QVERIFY(view->window().showsAll());

    // The wheel zooms in about the pointer: the time under it stays there.
    const WaveformLayout layout = view->layout();
    const QPointF at(layout.xOf(0.9, view->window()), layout.lanes[0].center().y());
    wheel(view, at, 2);
    QVERIFY(std::fabs(view->window().span() - 1.8 * 0.64) < 1e-9);
    QVERIFY(std::fabs(layout.timeAt(at.x(), view->window()) - 0.9) < 1e-9);
    // Shift and the wheel pan; dragging pans; the arrow keys pan.
    const double from = view->window().from();
    wheel(view, at, -1, Qt::ShiftModifier);
    QVERIFY(view->window().from() > from);
    const double dragged = view->window().from();
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, at.toPoint());
    // QTest moves the mouse without the button held; the platform sends it with the button.
    QMouseEvent move(QEvent::MouseMove, at + QPointF(100, 0), view->mapToGlobal((at + QPointF(100, 0)).toPoint()),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, (at + QPointF(100, 0)).toPoint());
    // Dragged to the right by 100 points: the earlier times come into view.
    QVERIFY(std::fabs(view->window().from() - (dragged - 100.0 / layout.marks.width() * view->window().span())) < 1e-9);
    // Zoomed in to 5 ms: detail of the stretch, every sample there, arrives for drawing.
    view->showWindow(0.5, 0.505);
    QTRY_VERIFY_WITH_TIMEOUT(plot.hasDetailFor(view->window().from(), view->window().to()), kBuildMs);
    const TracePoints& detail = plot.points(0, view->window().from(), view->window().to());
    QVERIFY(detail.size() >= 240);
    // Home or a double click shows the whole test again.
    QTest::keyClick(view, Qt::Key_Home);
    QVERIFY(view->window().showsAll());

    // The signals menu: IA, IB, IC hidden leave no current lane; I0 shown brings it back on
    // the zero-sequence current's scale (120 A is 0 here: the lane stays at the least scale).
    auto* signalsButton = pane->findChild<QToolButton*>(QStringLiteral("toolButtonSignals"));
    QVERIFY(signalsButton && signalsButton->menu());
    const QList<QAction*> actions = signalsButton->menu()->actions();
    QCOMPARE(actions.size(), kOutputSignalCount);
    for (int t = 0; t < 3; ++t)
        actions[t]->trigger();
    QVERIFY(!plot.traces()[0].visible);
    QCOMPARE(plot.shownLanes(), (std::vector<int>{1, 2}));
    actions[3]->trigger();
    QCOMPARE(plot.shownLanes(), (std::vector<int>{0, 1, 2}));
    QCOMPARE(plot.lanes()[0].scale, 1.0);
    // The choice holds when an edit makes the waveform again.
    QAbstractItemModel* model = fixture.stepView(0)->model();
    QVERIFY(model->setData(model->index(0, 1), 1500, Qt::EditRole));
    QTRY_VERIFY_WITH_TIMEOUT(built(pane) && plot.traces()[0].overview.peak() > 2100.0, kBuildMs);
    QVERIFY(!plot.traces()[0].visible);
    QVERIFY(plot.traces()[3].visible);
}

void TestPreviewPane::picturesAreDrawnWhereTheirLayoutSays()
{
    WindowFixture fixture;
    fixture.writeSetting(QString::fromLatin1(PreviewPane::kVisibleKey), true);
    Project p = threeSteps();
    p.tests[0].step(1)->addBlockState({0.0f, false});
    p.tests[0].step(1)->addBlockState({0.25f, true});
    QVERIFY(!fixture.rememberProject(p).isEmpty());
    MainWindow& window = fixture.open();
    window.resize(1500, 850);
    PreviewPane* pane = paneOf(fixture);
    clickCell(fixture.stepView(1), 0, 5);

    // The phasor diagram: the IA arrow in phase A's colour along its direction, none of it in
    // the text; the circle and text within the view.
    PhasorView* phasors = pane->phasorView();
    QVERIFY(phasors->width() > 250 && phasors->height() > 200);
    const QImage diagram = phasors->grab().toImage();
    const PhasorLayout pl = phasors->layout();
    QVERIFY(QRectF(phasors->rect()).contains(pl.circle));
    QVERIFY(!pl.circle.intersects(pl.text));
    const PhasorDiagram::Arrow& ia = phasors->diagram().arrow(OutputSignal::CurrentA);
    const QColor phaseA = previewColour(WaveformPlot::Colour::PhaseA);
    for (double share : {0.3, 0.5, 0.7}) {
        const QPointF p = pl.map(ia.x * share, ia.y * share);
        QVERIFY2(pixelsOfColour(diagram, QRectF(p - QPointF(2, 2), QSizeF(4, 4)), phaseA) > 0,
                 qPrintable(QStringLiteral("no IA at %1, %2").arg(p.x()).arg(p.y())));
    }
    // Nothing of IA on the opposite side of the centre.
    const QPointF opposite = pl.map(-ia.x * 0.5, -ia.y * 0.5);
    QCOMPARE(pixelsOfColour(diagram, QRectF(opposite - QPointF(2, 2), QSizeF(4, 4)), phaseA), 0);
    QVERIFY(pixelsOfColour(diagram, pl.text, QColor(Qt::black)) > 0 || pixelsOfColour(diagram, pl.text, phasors->palette().color(QPalette::Text)) > 0);

    // The waveform: curves only inside their lanes, phase A's in the current lane, the contact
    // lane under them, the lanes in order and apart.
    pane->tabs()->setCurrentIndex(1);
    QTRY_VERIFY_WITH_TIMEOUT(built(pane), kBuildMs);
    WaveformView* waves = pane->waveformView();
    QTest::qWait(300); // the detail asked for after the view settles
    QTRY_VERIFY_WITH_TIMEOUT(!pane->previewer().isBusy(), kBuildMs);
    const QImage picture = waves->grab().toImage();
    const WaveformLayout wl = waves->layout();
    QCOMPARE(int(wl.lanes.size()), 3);
    for (std::size_t k = 1; k < wl.lanes.size(); ++k)
        QVERIFY(wl.lanes[k].top() >= wl.lanes[k - 1].bottom());
    QVERIFY(!wl.contact.isEmpty());
    QVERIFY(wl.contact.top() >= wl.lanes.back().bottom());
    QVERIFY(wl.axis.top() >= wl.contact.bottom());
    QVERIFY(pixelsOfColour(picture, wl.lanes[0], phaseA) > 50);
    QVERIFY(pixelsOfColour(picture, wl.lanes[1], phaseA) > 50);
    QCOMPARE(pixelsOfColour(picture, wl.marks.adjusted(0, 0, 0, -2), phaseA), 0);
    QCOMPARE(pixelsOfColour(picture, wl.axis.adjusted(0, 2, 0, 0), phaseA), 0);
    // The trip of the second step: the contact lane is marked from 0.75 s on, not before.
    const QColor tripped(0xC6, 0x28, 0x28);
    const double y = wl.contact.top() + wl.contact.height() * 0.25;
    const auto trippedAt = [&](double t) {
        return pixelsOfColour(picture, QRectF(wl.xOf(t, waves->window()) - 1, y - 2, 3, 5), tripped) > 0;
    };
    QVERIFY(trippedAt(1.0));
    QVERIFY(trippedAt(1.4));
    QVERIFY(!trippedAt(0.6));
    QVERIFY(!trippedAt(1.65));
}

// A recording that does not fit the memory the preview may take is not read: the pane says
// so, and the window goes on, with the other tests' pictures and this one's once it fits.
void TestPreviewPane::recordingLargerThanThePreviewMayTake()
{
    QTemporaryDir dir;
    const QString cfg = dir.filePath(QStringLiteral("big.cfg"));
    QByteArray data;
    for (int k = 0; k < 1000; ++k)
        data += QByteArray::number(k + 1) + ',' + QByteArray::number(k * 1000) + ',' + QByteArray::number(k) + '\n';
    for (const auto& [path, bytes] : {std::pair<QString, QByteArray>{cfg, "st,dev,1999\n1,1A,0D\n1,IA,A,,A,1,0,0,-32767,32767,1,1,P\n"
                                                                          "50\n1\n1000,1000\n01/01/2024,00:00:00.000\n"
                                                                          "01/01/2024,00:00:00.000\nASCII\n1\n"},
                                      {dir.filePath(QStringLiteral("big.dat")), data}}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }
    ComtradeSignal signal;
    signal.fileName = cfg.toUtf8();
    signal.channel(OutputSignal::CurrentA) = "IA";
    Test recording(QByteArray("recording"));
    recording.setComtrade(signal);

    WindowFixture fixture;
    fixture.writeSetting(QString::fromLatin1(PreviewPane::kVisibleKey), true);
    QVERIFY(!fixture.rememberProject(project("p", {overloadThenNothing("Ручной", 0.5f), recording})).isEmpty());
    fixture.open();
    PreviewPane* pane = paneOf(fixture);
    QTRY_VERIFY_WITH_TIMEOUT(built(pane), kBuildMs);
    // The data file alone is larger than this.
    QVERIFY(data.size() > 8 * 1024);
    pane->previewer().setMemoryLimit(8 * 1024);
    fixture.selectTest(1);
    QTRY_VERIFY_WITH_TIMEOUT(!pane->previewer().isBusy()
                                 && pane->previewer().plot().message().startsWith(QStringLiteral("Запись слишком велика для просмотра")),
                             kBuildMs);
    QVERIFY(pane->previewer().plot().lanes().empty());

    fixture.selectTest(0);
    QTRY_VERIFY_WITH_TIMEOUT(built(pane), kBuildMs);
    pane->previewer().setMemoryLimit(ComtradeWaveform::kDefaultMemoryLimit);
    fixture.selectTest(1);
    QTRY_VERIFY_WITH_TIMEOUT(built(pane) && pane->previewer().plot().lanes().size() == 1, kBuildMs);
    QVERIFY(pane->previewer().plot().message().isEmpty());

    // The channel dialog's picture says the same, and its channels are still offered.
    Project alone(QByteArray("p"));
    alone.tests = {recording};
    alone.activeTestIndex = 0;
    ComtradeSetup dialog(&alone);
    dialog.recordingPreviewer().setMemoryLimit(8 * 1024);
    dialog.show();
    dialog.recordingPreviewer().waitForDone();
    QVERIFY(dialog.recordingPreviewer().plot().message().startsWith(QStringLiteral("Запись слишком велика для просмотра")));
    QCOMPARE(ChannelDialogDriver::offered(dialog), QStringList{"IA"});
    dialog.reject();
}

void TestPreviewPane::recordingInTheChannelDialog()
{
    QTemporaryDir dir;
    const QByteArray configuration = "station,device,1999\n3,2A,1D\n"
                                     "1,IA ,A,,A,0.1,0,0,-32767,32767,1,1,P\n"
                                     "2,Ub,B,,kV,0.01,0,0,-32767,32767,1,1,P\n"
                                     "1,Trip,,,0\n50\n1\n1000,10\n"
                                     "01/01/2024,00:00:00.000\n01/01/2024,00:00:00.000\nASCII\n1\n";
    QByteArray data;
    for (int k = 0; k < 10; ++k)
        data += QByteArray::number(k + 1) + ',' + QByteArray::number(k * 1000) + ',' + QByteArray::number(10 * k) + ','
            + QByteArray::number(-100 * k) + ",0\n";
    for (const auto& [name, bytes] : {std::pair<QString, QByteArray>{"rec.cfg", configuration}, {"rec.dat", data}}) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }
    Project project(QByteArray("p"));
    ComtradeSignal signal;
    signal.fileName = dir.filePath(QStringLiteral("rec.cfg")).toUtf8();
    signal.channel(OutputSignal::VoltageT) = "Ub";
    Test test(QByteArray("recording"));
    test.setComtrade(signal);
    project.tests = {test};
    project.activeTestIndex = 0;

    ComtradeSetup dialog(&project);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    WaveformPreviewer& previewer = dialog.recordingPreviewer();
    QTRY_VERIFY_WITH_TIMEOUT(!previewer.isBusy() && previewer.plot().lanes().size() == 2, kBuildMs);
    // Both analog channels over the recording's 10 ms, Ub chosen for UT.
    QCOMPARE(previewer.plot().lanes()[1].title, QStringLiteral("UT: Ub"));
    QVERIFY(previewer.plot().traces()[1].highlighted);
    QVERIFY(!previewer.plot().traces()[0].highlighted);
    QCOMPARE(previewer.plot().traces()[1].overview.peak(), 9.0); // −900 × 0.01 kV
    QVERIFY(std::fabs(previewer.plot().duration() - 0.01) < 1e-12);
    // Choosing "IA " for IB highlights it at once.
    QVERIFY(ChannelDialogDriver::choose(dialog, 1, 0));
    QCOMPARE(previewer.plot().lanes()[0].title, QStringLiteral("IB: IA "));
    QVERIFY(previewer.plot().traces()[0].highlighted);
    const QImage picture = dialog.recordingView()->grab().toImage();
    QVERIFY(pixelsOfColour(picture, dialog.recordingView()->layout().lanes[0], previewColour(WaveformPlot::Colour::PhaseB)) > 20);

    // A stretch typed from 4 ms to 7 ms is marked at once: before and after it the lanes are
    // greyed, inside them not.
    QVERIFY(!previewer.plot().played());
    const auto lineEdit = [&dialog](const char* name) { return dialog.findChild<QLineEdit*>(QLatin1String(name)); };
    QTest::keyClicks(lineEdit("lineEditPlayFrom"), QStringLiteral("0,004"));
    QTest::keyClicks(lineEdit("lineEditPlayTo"), QStringLiteral("0.007"));
    QVERIFY(previewer.plot().played());
    QCOMPARE(previewer.plot().played()->from, 0.004);
    QCOMPARE(previewer.plot().played()->to, 0.007);
    WaveformView* view = dialog.recordingView();
    const QImage marked = view->grab().toImage();
    const WaveformLayout l = view->layout();
    // Just above the bottom edge of IA's lane, where no curve runs: its values are 0 A and up.
    const auto background = [&](double t) {
        return marked.pixel(int(l.xOf(t, view->window())), int(l.lanes[0].bottom() - 3));
    };
    QVERIFY(background(0.002) != background(0.0055));
    QVERIFY(background(0.0085) != background(0.0055));
    QCOMPARE(background(0.002), background(0.0085));
    dialog.reject();
}

// After a run the block contact's records are drawn on the test's time axis: 2000 A on phase A
// trips the simulated device 0.103 s into the first step; without current it drops out 0.034 s
// into the second (worked out from the device's definition, see expectedtrip.h).
void TestPreviewPane::contactIsDrawnAfterARun()
{
    SimulatedCrate crate;
    QVERIFY2(crate.isRunning(), crate.error.c_str());
    WindowFixture fixture(crate.address());
    fixture.writeSetting(QString::fromLatin1(PreviewPane::kVisibleKey), true);
    const Test test = overloadThenNothing("Перегрузка", 1.0f);
    QVERIFY(!fixture.rememberProject(project("p", {test})).isEmpty());
    fixture.open();
    PreviewPane* pane = paneOf(fixture);
    QTRY_VERIFY_WITH_TIMEOUT(built(pane), kBuildMs);
    QVERIFY(pane->previewer().plot().contact().empty());
    QTRY_VERIFY_WITH_TIMEOUT(fixture.action("actionTestRun")->isEnabled(), kRunTimeoutMs);
    fixture.action("actionTestRun")->trigger();
    // The pane only reads the project: it stays within reach while the test plays.
    QVERIFY(!fixture.testsList()->isEnabled());
    QVERIFY(fixture.action("actionViewPreview")->isEnabled());
    QVERIFY(pane->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(fixture.testsList()->isEnabled(), kRunTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(built(pane) && !pane->previewer().plot().contact().empty(), kBuildMs);

    const auto expected = ExpectedTrip::records({{{2000, 0, 0}, {120, 0, 0}, 48000}, {{0, 0, 0}, {0, 0, 0}, 48000}});
    QCOMPARE(expected.size(), std::size_t(2));
    std::vector<ContactSpan> spans;
    for (std::size_t s = 0; s < 2; ++s) {
        for (std::size_t k = 0; k < expected[s].size(); ++k) {
            const double start = double(s) + double(expected[s][k].time);
            const double end = k + 1 < expected[s].size() ? double(s) + double(expected[s][k + 1].time) : double(s + 1);
            spans.push_back({start, end, expected[s][k].state});
        }
    }
    const std::vector<ContactSpan>& drawn = pane->previewer().plot().contact();
    QCOMPARE(drawn.size(), spans.size());
    for (std::size_t k = 0; k < spans.size(); ++k) {
        QCOMPARE(drawn[k].tripped, spans[k].tripped);
        QVERIFY(std::fabs(drawn[k].from - spans[k].from) < 1e-6);
        QVERIFY(std::fabs(drawn[k].to - spans[k].to) < 1e-6);
    }
    // The trip comes while IA flows, on the same time axis.
    QVERIFY(drawn[1].tripped && drawn[1].from > 0.1 && drawn[1].from < 0.11);
    const TracePoints& ia = pane->previewer().plot().traces()[0].overview;
    double before = 0.0;
    for (std::size_t p = 0; p < ia.size() && ia.times[p] < drawn[1].from; ++p)
        before = std::max(before, std::fabs(ia.values[p]));
    QVERIFY(before > 2000.0 * 1.4);
}

// The run of contactIsDrawnAfterARun with a second step of 5 s, stopped once it has played for
// a while after the reset: the lane ends where that step stopped playing (what the input showed,
// kept as its played length), well before its 5 s, while the waveform still shows the whole test.
void TestPreviewPane::stoppedRunsContactEndsWhereItStopped()
{
    SimulatedCrate crate;
    QVERIFY2(crate.isRunning(), crate.error.c_str());
    WindowFixture fixture(crate.address());
    fixture.writeSetting(QString::fromLatin1(PreviewPane::kVisibleKey), true);
    const Test test = overloadThenNothing("Стоп", 5.0f);
    QVERIFY(!fixture.rememberProject(project("p", {test})).isEmpty());
    MainWindow& window = fixture.open();
    PreviewPane* pane = paneOf(fixture);
    QTRY_VERIFY_WITH_TIMEOUT(built(pane), kBuildMs);
    QTRY_VERIFY_WITH_TIMEOUT(fixture.action("actionTestRun")->isEnabled(), kRunTimeoutMs);
    fixture.action("actionTestRun")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(window.currentProject().tests[0].step(0)->blockStatesCount > 0, kRunTimeoutMs);
    QTest::qWait(800);
    fixture.action("actionTestStop")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(fixture.testsList()->isEnabled(), kRunTimeoutMs);
    const Test& stopped = window.currentProject().tests[0];
    QVERIFY(stopped.interrupted);
    QCOMPARE(stopped.interruptedStep, 1);
    const double played = stopped.step(1)->playedDuration;
    QVERIFY2(played > 0.1 && played < 4.0, qPrintable(QString::number(played)));
    QTRY_VERIFY_WITH_TIMEOUT(built(pane) && pane->previewer().plot().contact().size() == 4, kBuildMs);
    const std::vector<ContactSpan>& drawn = pane->previewer().plot().contact();
    // The reset 0.034 s into the second step, then "Вкл" up to the stop.
    QVERIFY(!drawn.back().tripped && drawn.back().from > 1.03 && drawn.back().from < 1.04);
    QVERIFY2(std::fabs(drawn.back().to - (1.0 + played)) < 1e-6, qPrintable(QString::number(drawn.back().to)));
    QCOMPARE(pane->previewer().plot().duration(), 6.0);
}

QTEST_MAIN(TestPreviewPane)
#include "tst_previewpane.moc"
