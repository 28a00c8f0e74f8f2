#pragma once

#include "model/project.h"
#include "model/stepverdict.h"
#include "ui/run/resultstext.h"

#include <QColor>
#include <QCoreApplication>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <vector>

// The columns of a manual step's lines and the editors its cells take; every model that shows
// steps speaks of them in these terms.
struct StepColumns {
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
};

// The rules of one manual step's cells, laid out in lines: line 0 the fundamental RMS values
// and the step's own parameters, line 1 the phases, line 2 + k the harmonic k; the block-contact
// results and the symmetrical components are derived and read-only. The assessment follows in
// columns 25 to 28 (the expected change, its nominal time, the tolerance in seconds before
// (line 0) and after (line 1) it, and in percent), and the verdict in column 29. Column 30 marks
// a step that ends on the contact (a check box, for a step that expects a trip or a reset) and
// column 31 holds the delay after the contact before it ends. Edits are written straight into
// the step; an edit that changes what the step plays removes its results, which were measured
// on the signal it played before. A model shows the lines as its rows and announces what
// changed; these rules know nothing of rows around the step.
class StepCells : public StepColumns {
    Q_DECLARE_TR_FUNCTIONS(StepCells)

public:
    // What a cell shows, for telling which cells an edit changed.
    struct Cell {
        QVariant shown;
        QVariant checked;
        Qt::ItemFlags flags;
    };

    // Whoever shows the lines hears of harmonic lines that come or go around the change.
    class LineChanges {
    public:
        virtual void beginInsertLines(int first, int last) = 0;
        virtual void endInsertLines() = 0;
        virtual void beginRemoveLines(int first, int last) = 0;
        virtual void endRemoveLines() = 0;

    protected:
        ~LineChanges() = default;
    };

    // `finished`: the step's records cover the whole step (the run did not end in it early), so
    // its verdict can be given.
    // `interruptedHere`: the last run of the test was stopped or failed in this step.
    StepCells(int stepIndex, ManualStep* step, int maxVisibleBlockStates, bool finished = true,
              bool interruptedHere = false);

    int lineCount() const { return step->harmonicsCount + 2; }
    QVariant data(int line, int column, int role) const;
    // `base`: the flags the toolkit gives the cell.
    Qt::ItemFlags flags(int line, int column, Qt::ItemFlags base) const;
    EditorRange editorRange(int line, int column) const;
    // The cells backed by a field of the step; the others are derived or empty.
    bool holdsValue(int line, int column) const;
    // Stores an edit of any cell but the harmonics count (setHarmonicsCount); false when the
    // cell or the role takes none.
    bool setData(int line, int column, const QVariant& value, int role);
    // The harmonics count is the one edit that changes the step's lines; it leaves the step
    // stepped (setData of the change) after the lines changed when it has harmonics.
    bool isHarmonicsCount(int line, int column) const { return line == 0 && column == ColumnHarmonicsCount; }
    void setHarmonicsCount(const QVariant& value, LineChanges& changes);
    // Results measured on other values would be saved and exported as if measured on these. A
    // value typed again as it was changes nothing and keeps them.
    void dropResultsIfReplayed(const ManualStep& before);
    // The fault the step was entered as no longer describes fundamentals edited otherwise.
    void keepFaultIfItHolds(const ManualStep& before);
    // "КЗ A-B: 1200 А, 75°, 3 кВ", the tool tip of the signals' cells; invalid without a fault.
    QVariant faultText() const;
    // Every cell, line by line; `base` as for flags.
    std::vector<Cell> cells(Qt::ItemFlags base) const;
    // The cells of one line from `first` to `last` that an edit changed.
    struct ChangedRun {
        int line;
        int first;
        int last;
    };
    // A stored value can change derived cells too (components, harmonic frequencies) and whether
    // a cell is enabled: each run of changed cells in a line, in the lines both hold (lines that
    // came or went are reported as such).
    static std::vector<ChangedRun> changedRuns(const std::vector<Cell>& before, const std::vector<Cell>& after);

    static QString header(int column);
    // The heading on one line, for its tool tip: a column narrower than its heading cuts it.
    static QString headerToolTip(int column);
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

private:
    QVariant editData(int line, int column) const;
    QVariant displayData(int line, int column) const;
    QVariant fundamentalData(int column) const;
    // The step's records, closed by how it ended where it was marked to end on the contact.
    ResultsText results() const;
    QVariant phaseData(int column) const;
    QVariant harmonicData(int k, int column) const;
    QVariant sequenceData(int line, int column) const;
    QVariant assessmentData(int line, int column) const;
    bool timedAssessment() const;
    QVariant endOnContactData(int column, int role) const;
    void setEndOnContact(int column, const QVariant& value, int role);

    void setFundamental(int column, const QVariant& value);
    void setPhase(int column, const QVariant& value);
    void setHarmonic(int k, int column, const QVariant& value);
    void setAssessment(int line, int column, const QVariant& value);

    int stepIndex;
    ManualStep* step;
    int maxVisibleBlockStates;
    bool finished;
    bool interruptedHere;
};
