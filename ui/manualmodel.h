#pragma once

#include "model/project.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <QVariantList>

#include <vector>

// Decides what a manual step shows as a small table and which of its cells take which values:
// row 0 the fundamental RMS values and the step's own parameters, row 1 the phases, row 2 + k
// the harmonic k; the block-contact results and the symmetrical components are derived and
// read-only. Edits are written straight into the step; an edit that changes what the step plays
// removes its results, which were measured on the signal it played before.
class ManualModel : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr int kColumnCount = 25;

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
    };

    enum Column {
        ColumnNumber = 0,
        ColumnFrequency = 11,
        ColumnChange = 12,
        ColumnHarmonicsCount = 13,
        ColumnTimeout = 14,
        ColumnTimes = 15,
        ColumnStates = 16,
    };

    // interruptedHere: the last run of the test was stopped or failed in this step.
    ManualModel(int stepIndex, ManualStep* step, int maxVisibleBlockStates, bool interruptedHere = false);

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
    // "N - N·F" for the orders N from 2 while N·F stays within 1000 Hz; empty when F <= 0.
    static QStringList harmonicOrders(double frequency);

signals:
    // needRedraw: the row count has changed and the owner has to rebuild its views.
    void editCompleted(bool needRedraw = false);

private:
    struct Cell {
        QVariant shown;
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
    QVariant phaseData(int column) const;
    QVariant harmonicData(int k, int column) const;
    QVariant sequenceData(int row, int column) const;

    void setFundamental(int column, const QVariant& value);
    void setPhase(int column, const QVariant& value);
    void setHarmonic(int k, int column, const QVariant& value);
    void setHarmonicsCount(int count);

    int stepIndex;
    ManualStep* step;
    int maxVisibleBlockStates;
    bool interruptedHere;
};
