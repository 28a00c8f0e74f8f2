#pragma once

#include <QDockWidget>
#include <QHash>
#include <QTimer>

class PhasorView;
class Project;
class QLabel;
class QMenu;
class QScrollArea;
class QSettings;
class QTabWidget;
class QToolButton;
class WaveformPreviewer;
class WaveformView;

// The pane beside the step table that shows the active test before it plays: the phasor
// diagram of the selected step of a manual test, and the waveform of the whole test (a manual
// test as the run's synthesis makes it, a COMTRADE test as its recording holds it), with the
// block contact's states after a run. It reads the project; it never changes it.
//
// While a test runs the engine writes results into the project, so the waveform is not made
// again until the run is over; the pane itself stays usable (view switches are allowed then).
class PreviewPane : public QDockWidget {
    Q_OBJECT

public:
    // The preference that keeps whether the pane is shown.
    static constexpr char kVisibleKey[] = "PreviewPaneVisible";

    explicit PreviewPane(const Project* project, QWidget* parent = nullptr);
    ~PreviewPane() override;

    // The active test changed, or its list of steps, its recording or its results did.
    void showActiveTest();
    // The step whose phasors are shown; it stays chosen while its test is shown.
    void showStep(int stepIndex);
    // A value of the active test was edited, or its steps were copied or removed: the phasors
    // follow at once, the waveform soon.
    void testEdited();
    // The project is about to be replaced: what the user chose to see was for its tests.
    void forgetShownTest();
    // A run started or ended; after it the waveform is drawn again with the contact's records.
    void setRunning(bool running);

    void restoreVisibility(const QSettings& settings);
    void saveVisibility(QSettings& settings) const;

    int shownStep() const { return mStep; }
    PhasorView* phasorView() const { return mPhasorView; }
    WaveformView* waveformView() const { return mWaveformView; }
    WaveformPreviewer& previewer() const { return *mPreviewer; }
    QTabWidget* tabs() const { return mTabs; }

private:
    void showPhasors();
    void rebuildWaveform();
    void fillSignalsMenu();
    void showBusy(bool busy);
    void applySignalChoices();

    const Project* mProject;
    int mStep = 0;
    // The signals the user showed or hid, by label; they hold while the same test is shown.
    int mShownTest = -1;
    QHash<QString, bool> mSignalChoices;
    bool mRunning = false;
    // A change the waveform has not been made again for, because a run was on or the pane was
    // hidden.
    bool mWaveformStale = false;
    QTimer mRebuildTimer;
    WaveformPreviewer* mPreviewer;
    QTabWidget* mTabs;
    PhasorView* mPhasorView;
    WaveformView* mWaveformView;
    QScrollArea* mWaveformScroll;
    QToolButton* mSignalsButton;
    QMenu* mSignalsMenu;
    QLabel* mBusyLabel;
};
