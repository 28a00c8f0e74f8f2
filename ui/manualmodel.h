#pragma once

#include "model/project.h"

#include <QAbstractTableModel>

// One manual step as a small table: row 0 the fundamental RMS values and the step's own
// parameters, row 1 the phases, row 2 + k the harmonic k; the block-contact results and the
// symmetrical components are derived columns. Edits are written straight into the step.
class ManualModel : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr int kColumnCount = 25;

    enum Column {
        ColumnNumber = 0,
        ColumnFrequency = 11,
        ColumnChange = 12,
        ColumnHarmonicsCount = 13,
        ColumnTimeout = 14,
        ColumnTimes = 15,
        ColumnStates = 16,
    };

    ManualModel(int stepIndex, ManualStep* step, int maxVisibleBlockStates);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The texts of column 12; the editor offers them in the order false, true.
    static QString changeText(bool isInterpolated);

signals:
    // needRedraw: the row count has changed and the owner has to rebuild its views.
    void editCompleted(bool needRedraw = false);

private:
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
};
