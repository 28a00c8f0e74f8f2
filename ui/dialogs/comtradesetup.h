#pragma once

#include "comtrade/comtraderecording.h"
#include "model/project.h"

#include <QDialog>
#include <QStringList>

#include <array>
#include <optional>

class ComtradeChannelDelegate;
class CustomDoubleSpinBox;
class QComboBox;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTableWidget;
class QTableWidgetItem;
class QScrollArea;
class QVBoxLayout;
class WaveformPreviewer;
class WaveformView;

// Chooses the recorded channel that each of the ten outputs plays in the active COMTRADE test.
// A choice is written into the test the moment its cell changes; the window marks the project
// modified when the dialog was accepted after a change. For a test with no channel chosen yet,
// the channels whose names make the output plain are offered as suggestions, which "Выбрать"
// confirms and "Отмена" drops. Below the table the recording's analog channels are drawn over
// its whole duration, those the cells choose highlighted. What the recording holds that plays
// otherwise than expected (ComtradeOddities), and a channel chosen for two outputs, are listed
// as warnings. The names are read in the code page the configuration seems to be written in, or
// in the one the user chooses; the choices follow the channels into the other code page. Below
// the picture, on one row, what the recording's contact is expected to do (as a manual step's
// assessment), which "Выбрать" stores; it is refused while a number holds a text its entry
// does not take.
// Below the picture, too, the stretch of the recording the test plays (start and end in seconds,
// empty for the whole), taken on "Выбрать" when both read (PlayWindowEntry); otherwise the
// dialog says why and stays open.
class ComtradeSetup : public QDialog {
    Q_OBJECT

public:
    ComtradeSetup(Project* project, QWidget* parent = nullptr);
    ~ComtradeSetup() override;

    // Called with the active test before each opening; the dialog works on the project's active
    // test, which is the same one.
    void setTest(int testIndex);
    bool isModified() const { return modified; }

    // The analog channel names of a configuration file in file order; empty when the file
    // cannot be read or parsed (or is no regular file).
    static QStringList readChannelNames(const QString& fileName);

    // What reading the recording of the last showing found: its configuration's failure, or
    // what reading it whole for its picture found once that is read (none before, and none
    // when no COMTRADE test is active).
    std::optional<ComtradeRecording::Outcome> recordingOutcome() const;

    WaveformView* recordingView() const { return waveformView; }
    WaveformPreviewer& recordingPreviewer() const { return *previewer; }

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void on_tableWidgetComtradeChannels_itemChanged(QTableWidgetItem* item);

private:
    void showChannels(const ComtradeSignal* signal);
    // Reads the configuration in `encoding` (none: the guess, or with findStored the code page
    // that finds the stored choices) into the names, units, summary and the recording's own
    // warnings.
    void readConfiguration(const ComtradeSignal& signal, std::optional<ComtradeEncoding> encoding, bool findStored);
    void encodingChosen();
    void showWarnings();
    // The outputs other than `row` whose cells show the same channel.
    QStringList sharingOutputs(int row) const;
    void markCells();
    void showUnit(int row);
    // The channels as the cells show them now, suggestions included.
    ComtradeSignal shownChoice(const ComtradeSignal& stored) const;
    void highlightShownChoice();
    void buildAssessment();
    void showAssessment(const ComtradeSignal* signal);
    void applyExpectedChange();
    // Stores the assessment shown into the signal; true when it changed.
    bool takeAssessment(ComtradeSignal& signal) const;
    std::array<CustomDoubleSpinBox*, 4> assessmentBoxes() const;

    QVBoxLayout* verticalLayout;
    QTableWidget* tableWidgetComtradeChannels;
    QLabel* labelRecording;
    QLineEdit* lineEditPlayFrom;
    QLineEdit* lineEditPlayTo;
    QLabel* labelPlayWindow;
    // The recording's duration as its configuration states it, for the stretch's end.
    std::optional<double> statedDuration;
    QLabel* labelEncoding;
    QComboBox* comboBoxEncoding;
    QLabel* labelWarnings;
    WaveformPreviewer* previewer;
    WaveformView* waveformView;
    QScrollArea* scrollAreaRecording;
    QGroupBox* groupBoxAssessment;
    QComboBox* comboBoxExpectedChange;
    CustomDoubleSpinBox* doubleSpinBoxExpectedTime;
    CustomDoubleSpinBox* doubleSpinBoxToleranceMinus;
    CustomDoubleSpinBox* doubleSpinBoxTolerancePlus;
    CustomDoubleSpinBox* doubleSpinBoxTolerancePercent;
    QDialogButtonBox* buttonBox;
    Project* project;
    bool modified = false;
    ComtradeChannelDelegate* delegate;
    const QStringList headerLabels;
    const QStringList signalLabels;
    // The recording of the last showing.
    QStringList channelNames;
    QStringList channelUnits;
    // What the configuration and (once read for the picture) the samples' times tell.
    QStringList recordingWarnings;
    // The code page the names are read in; none for the guess.
    std::optional<ComtradeEncoding> encoding;
    // None when no COMTRADE test was active.
    std::optional<ComtradeRecording::Outcome> configurationOutcome;
    std::array<bool, kOutputSignalCount> suggested{};
    bool filling = false;
};
