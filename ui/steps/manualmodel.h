#pragma once

#include "model/project.h"
#include "model/stepverdict.h"
#include "ui/run/resultstext.h"
#include "ui/steps/stepcells.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QStringList>
#include <QVariantList>

#include <vector>

// Shows one manual step as a small table of its lines (StepCells) and stores its edits.
class ManualModel : public QAbstractTableModel, public StepColumns, private StepCells::LineChanges {
    Q_OBJECT

public:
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

    static QString changeText(bool isInterpolated) { return StepCells::changeText(isInterpolated); }
    static QString expectedChangeText(ExpectedChange change) { return StepCells::expectedChangeText(change); }
    static QString widestText(int column) { return StepCells::widestText(column); }
    static QColor verdictColour(const StepVerdict& verdict) { return StepCells::verdictColour(verdict); }
    static QStringList harmonicOrders(double frequency) { return StepCells::harmonicOrders(frequency); }

signals:
    // needRedraw: the row count has changed and the owner has to rebuild its views.
    void editCompleted(bool needRedraw = false);

private:
    void beginInsertLines(int first, int last) override { beginInsertRows(QModelIndex(), first, last); }
    void endInsertLines() override { endInsertRows(); }
    void beginRemoveLines(int first, int last) override { beginRemoveRows(QModelIndex(), first, last); }
    void endRemoveLines() override { endRemoveRows(); }
    void reportChangedCells(const std::vector<StepCells::Cell>& before);

    ManualStep* step;
    StepCells rules;
};
