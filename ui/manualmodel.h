#pragma once

#include "model/project.h"
#include "model/stepverdict.h"
#include "ui/resultstext.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QStringList>
#include <QVariantList>

#include <vector>

// Decides what a manual step shows as a small table and which of its cells take which values:
// row 0 the fundamental RMS values and the step's own parameters, row 1 the phases, row 2 + k
// the harmonic k; the block-contact results and the symmetrical components are derived and
// read-only. The assessment follows in columns 25 to 28 (the expected change, its nominal time,
// the tolerance in seconds before (row 0) and after (row 1) it, and in percent), and the
// verdict in column 29; the step table shows them beside the results. Column 30 marks a step
// that ends on the contact (a check box, for a step that expects a trip or a reset) and column
// 31 holds the delay after the contact before it ends. Edits are written
// straight into the step; an edit that changes what the step plays removes its results, which
// were measured on the signal it played before.
class ManualModel : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr int kColumnCount = 32;
    // A smooth change lasts at most this long.
    static constexpr double kMaxSmoothSeconds = 5.0;

    enum class Editor { None, Int, Decimal, List };

    // The editor a cell takes: a spin box over [minimum, maximum] in steps of `step`, or a list
    // whose entry i shows choices[i] and writes values[i].
    struct EditorRange {
        Editor kind = Editor::None;
        double minimum = 0.0;
        double maximum = 0.0;
        double step = 0.0;
        QStringList choices;
        QVariantList values;
        // The finest value that can be typed, finer than `step` where the arrows move coarsely;
        // 0: the step.
        double resolution = 0.0;
        // What the value is typed in ("А", "кВ", "Гц", "с", "°", "%").
        QString unit;
    };

    enum Column {
        ColumnNumber = 0,
        ColumnFrequency = 11,
        ColumnChange = 12,
        ColumnHarmonicsCount = 13,
        ColumnTimeout = 14,
        ColumnTimes = 15,
        ColumnStates = 16,
        ColumnExpectedChange = 25,
        ColumnExpectedTime = 26,
        ColumnTolerance = 27,
        ColumnTolerancePercent = 28,
        ColumnVerdict = 29,
        ColumnEndOnContact = 30,
        ColumnTriggerDelay = 31,
    };
    static constexpr int kFirstAssessmentColumn = ColumnExpectedChange;

    // `finished`: the step's records cover the whole step (the run did not end in it early), so
    // its verdict can be given.
    // `interruptedHere`: the last run of the test was stopped or failed in this step.
    ManualModel(int stepIndex, ManualStep* step, int maxVisibleBlockStates, bool finished = true,
                bool interruptedHere = false);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    EditorRange editorRange(const QModelIndex& index) const;

    // The texts of column 12; the editor offers them in the order false, true.
    static QString changeText(bool isInterpolated);
    // The texts of column 25, in the order of ExpectedChange.
    static QString expectedChangeText(ExpectedChange change);
    // The widest text a column of the assessment (or the contact's states, which may end with
    // how a marked step ended) shows, whatever the step: what its width must hold for every step
    // to read it; empty for other columns.
    static QString widestText(int column);
    // The colour of the verdict cell; invalid without a verdict.
    static QColor verdictColour(const StepVerdict& verdict);
    // "N - N·F" for the orders N from 2 while N·F stays within 1000 Hz; empty when F <= 0.
    static QStringList harmonicOrders(double frequency);

signals:
    // needRedraw: the row count has changed and the owner has to rebuild its views.
    void editCompleted(bool needRedraw = false);

private:
    struct Cell {
        QVariant shown;
        QVariant checked;
        Qt::ItemFlags flags;
    };

    EditorRange rangeOf(int row, int column) const;
    bool holdsValue(int row, int column) const;
    QVariant editData(int row, int column) const;
    std::vector<Cell> cells() const;
    void reportChangedCells(const std::vector<Cell>& before);
    void dropResultsIfReplayed(const ManualStep& before);

    QVariant displayData(int row, int column) const;
    QVariant fundamentalData(int column) const;
    // The step's records, closed by how it ended where it was marked to end on the contact.
    ResultsText results() const;
    QVariant phaseData(int column) const;
    QVariant harmonicData(int k, int column) const;
    QVariant sequenceData(int row, int column) const;
    QVariant assessmentData(int row, int column) const;
    bool timedAssessment() const;
    QVariant endOnContactData(int column, int role) const;
    void setEndOnContact(int column, const QVariant& value, int role);

    void setFundamental(int column, const QVariant& value);
    void setPhase(int column, const QVariant& value);
    void setHarmonic(int k, int column, const QVariant& value);
    void setHarmonicsCount(int count);
    void setAssessment(int row, int column, const QVariant& value);

    int stepIndex;
    ManualStep* step;
    int maxVisibleBlockStates;
    bool finished;
    bool interruptedHere;
};
