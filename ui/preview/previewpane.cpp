/*
 * Keeps two pictures of the active test up to date: the phasors of the chosen step, redrawn at
 * once, and the waveform, handed to the previewer only when that is worthwhile. Requests for a new
 * waveform end in rebuildWaveform, which merely marks it stale while a test runs or the pane is
 * hidden; the end of the run or the pane's return to view makes up for it. When the previewer
 * replaces its plot, the user's choices of signals are applied to the new traces and the menu is
 * filled from the result.
 */
#include "ui/preview/previewpane.h"

#include "model/project.h"
#include "preview/phasordiagram.h"
#include "preview/waveformpreviewer.h"
#include "ui/preview/phasorview.h"
#include "ui/preview/waveformview.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QSettings>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Edits come one cell at a time; the waveform is made again once they pause this long.
constexpr int kRebuildDelayMs = 150;

QToolButton* toolButton(const QString& name, const QString& text, const QString& toolTip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(toolTip);
    button->setAutoRaise(true);
    return button;
}

} // namespace

PreviewPane::PreviewPane(const Project* project, QWidget* parent)
    : QDockWidget(tr("Предпросмотр сигналов"), parent),
      mProject(project),
      mPreviewer(new WaveformPreviewer(this))
{
    // QMainWindow recognises a dock by its object name when it saves and restores its state, so a
    // new name loses the saved place.
    setObjectName(QStringLiteral("dockWidgetPreview"));
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea);
    toggleViewAction()->setObjectName(QStringLiteral("actionViewPreview"));
    toggleViewAction()->setText(tr("Предпросмотр сигналов"));
    toggleViewAction()->setShortcut(QKeySequence(tr("Ctrl+Shift+5")));

    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    mTabs = new QTabWidget(content);
    mTabs->setObjectName(QStringLiteral("tabWidgetPreview"));
    layout->addWidget(mTabs);

    mPhasorView = new PhasorView(mTabs);
    mTabs->addTab(mPhasorView, tr("Векторная диаграмма"));

    auto* waveformPage = new QWidget(mTabs);
    auto* waveformLayout = new QVBoxLayout(waveformPage);
    waveformLayout->setContentsMargins(0, 0, 0, 0);
    waveformLayout->setSpacing(0);
    auto* tools = new QHBoxLayout;
    tools->setContentsMargins(4, 2, 4, 2);
    QToolButton* zoomIn = toolButton(QStringLiteral("toolButtonZoomIn"), QStringLiteral("+"), tr("Увеличить (колесо мыши, +)"), waveformPage);
    QToolButton* zoomOut = toolButton(QStringLiteral("toolButtonZoomOut"), QStringLiteral("−"), tr("Уменьшить (колесо мыши, −)"), waveformPage);
    QToolButton* whole = toolButton(QStringLiteral("toolButtonShowAll"), tr("Весь тест"), tr("Показать весь тест (двойной щелчок, Home)"), waveformPage);
    mSignalsButton = toolButton(QStringLiteral("toolButtonSignals"), tr("Сигналы"), tr("Какие сигналы показывать"), waveformPage);
    mSignalsMenu = new QMenu(mSignalsButton);
    mSignalsButton->setMenu(mSignalsMenu);
    mSignalsButton->setPopupMode(QToolButton::InstantPopup);
    mBusyLabel = new QLabel(waveformPage);
    mBusyLabel->setObjectName(QStringLiteral("labelPreviewBusy"));
    for (QWidget* w : std::initializer_list<QWidget*>{zoomIn, zoomOut, whole, mSignalsButton})
        tools->addWidget(w);
    tools->addStretch(1);
    tools->addWidget(mBusyLabel);
    waveformLayout->addLayout(tools);

    // Made before the pane connects to plotReplaced below, so on a new plot the view's slot runs
    // first and the signal choices are applied after it. The scroll area takes ownership of the
    // view.
    mWaveformView = new WaveformView(mPreviewer);
    mWaveformScroll = new QScrollArea(waveformPage);
    mWaveformScroll->setObjectName(QStringLiteral("scrollAreaWaveform"));
    // The view follows the width of the scroll area, and its own minimum height brings up the
    // vertical bar; moving along time is left to the view itself.
    mWaveformScroll->setWidgetResizable(true);
    mWaveformScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mWaveformScroll->setWidget(mWaveformView);
    waveformLayout->addWidget(mWaveformScroll);
    mTabs->addTab(waveformPage, tr("Осциллограмма"));
    setWidget(content);

    connect(zoomIn, &QToolButton::clicked, mWaveformView, [this] { mWaveformView->zoom(0.5); });
    connect(zoomOut, &QToolButton::clicked, mWaveformView, [this] { mWaveformView->zoom(2.0); });
    connect(whole, &QToolButton::clicked, mWaveformView, &WaveformView::showAll);
    // The choices go first, because the menu copies its check marks from the traces' visibility.
    connect(mPreviewer, &WaveformPreviewer::plotReplaced, this, [this] {
        applySignalChoices();
        fillSignalsMenu();
    });
    connect(mPreviewer, &WaveformPreviewer::busyChanged, this, &PreviewPane::showBusy);
    mRebuildTimer.setSingleShot(true);
    mRebuildTimer.setInterval(kRebuildDelayMs);
    connect(&mRebuildTimer, &QTimer::timeout, this, &PreviewPane::rebuildWaveform);
    // During a run this call leaves the waveform stale, and setRunning draws it afterwards.
    connect(this, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (visible && mWaveformStale)
            rebuildWaveform();
    });
    fillSignalsMenu();
}

PreviewPane::~PreviewPane() = default;

void PreviewPane::restoreVisibility(const QSettings& settings)
{
    // Hidden unless a saved preference says otherwise.
    setVisible(settings.value(QLatin1String(kVisibleKey), false).toBool());
}

void PreviewPane::saveVisibility(QSettings& settings) const
{
    // isVisible is also false while the window around the pane is hidden, so save before that
    // window closes.
    settings.setValue(QLatin1String(kVisibleKey), isVisible());
}

void PreviewPane::showActiveTest()
{
    const Test* test = mProject->activeTest();
    // The method is also called when the same test has changed; only a different index drops the
    // signal choices and goes back to the first step.
    if (mProject->activeTestIndex != mShownTest) {
        mShownTest = mProject->activeTestIndex;
        mSignalChoices.clear();
        mStep = 0;
    }
    showPhasors();
    // A recording has no phasors to show: its waveform is what there is.
    if (test && test->type() == TestType::Comtrade && mTabs->currentWidget() == mPhasorView)
        mTabs->setCurrentIndex(1);
    // The waveform is made right now, so a rebuild still pending from an earlier edit would only
    // repeat it.
    mRebuildTimer.stop();
    rebuildWaveform();
}

void PreviewPane::showStep(int stepIndex)
{
    // A negative index, as for no selection, keeps the step shown last.
    if (stepIndex < 0)
        return;
    mStep = stepIndex;
    showPhasors();
}

void PreviewPane::testEdited()
{
    showPhasors();
    // Starting the timer again pushes the rebuild back, so a quick series of edits costs one
    // waveform.
    mRebuildTimer.start();
}

void PreviewPane::forgetShownTest()
{
    // The next test may have the same index as the old one; -1 makes showActiveTest treat it as
    // new, which also resets the step.
    mShownTest = -1;
    mSignalChoices.clear();
}

void PreviewPane::setRunning(bool running)
{
    const bool ended = mRunning && !running;
    // Set before the rebuild below, which would otherwise still see a run and only mark the
    // waveform stale.
    mRunning = running;
    // A run that ended left the contact's records in the test; a change made during it is
    // drawn now too.
    if (ended || (!running && mWaveformStale))
        rebuildWaveform();
}

void PreviewPane::showPhasors()
{
    const Test* test = mProject->activeTest();
    // Steps may have been removed: with 3 left, step 5 becomes 2. With none left the result is 0,
    // which the next check rejects.
    if (test)
        mStep = std::clamp(mStep, 0, std::max(0, test->stepCount() - 1));
    if (!test || test->type() != TestType::Manual || mStep >= test->stepCount()) {
        mPhasorView->setDiagram(PhasorDiagram(), QString());
        return;
    }
    mPhasorView->setDiagram(PhasorDiagram::of(*test->step(quint16(mStep))), tr("Воздействие %1").arg(mStep + 1));
}

void PreviewPane::rebuildWaveform()
{
    // Nobody looks at a hidden pane: the waveform is made when it shows.
    if (mRunning || isHidden()) {
        mWaveformStale = true;
        return;
    }
    // Cleared only past the check above, so a postponed rebuild is not lost.
    mWaveformStale = false;
    const Test* test = mProject->activeTest();
    if (!test) {
        mPreviewer->showMessage(tr("Нет активного теста"));
    } else if (test->type() == TestType::Manual) {
        mPreviewer->showManual(*test);
    } else if (test->type() == TestType::Comtrade && !test->comtrade()->fileName.isEmpty()) {
        mPreviewer->showRecording(*test->comtrade());
    } else if (test->type() == TestType::Comtrade) {
        mPreviewer->showMessage(tr("Файл записи COMTRADE не выбран"));
    } else {
        mPreviewer->showMessage(tr("У теста нет сигнала"));
    }
}

void PreviewPane::fillSignalsMenu()
{
    mSignalsMenu->clear();
    // The actions hold trace indexes, which fit only the current plot; hence the menu is filled
    // anew whenever the plot is replaced.
    const std::vector<WaveformPlot::Trace>& traces = mPreviewer->plot().traces();
    for (std::size_t t = 0; t < traces.size(); ++t) {
        QAction* action = mSignalsMenu->addAction(traces[t].label);
        action->setCheckable(true);
        // Set before the connection is made, so filling the menu is not recorded as a choice of
        // the user.
        action->setChecked(traces[t].visible);
        connect(action, &QAction::toggled, this, [this, t, label = traces[t].label](bool on) {
            mSignalChoices.insert(label, on);
            mPreviewer->setTraceVisible(int(t), on);
        });
    }
    mSignalsButton->setEnabled(!traces.empty());
}

void PreviewPane::applySignalChoices()
{
    const std::vector<WaveformPlot::Trace>& traces = mPreviewer->plot().traces();
    for (std::size_t t = 0; t < traces.size(); ++t) {
        // Looked up by label, since the same signal may stand at another index in a new plot.
        // Traces without a recorded choice keep the plot's own setting.
        const auto choice = mSignalChoices.constFind(traces[t].label);
        if (choice != mSignalChoices.constEnd() && *choice != traces[t].visible)
            mPreviewer->setTraceVisible(int(t), *choice);
    }
}

void PreviewPane::showBusy(bool busy)
{
    mBusyLabel->setText(busy ? tr("Строится…") : QString());
}
