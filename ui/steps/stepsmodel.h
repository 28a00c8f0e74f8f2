#pragma once

#include "ui/steps/stepcells.h"

#include <QAbstractItemModel>
#include <QHash>

#include <optional>

#include <vector>

class Project;
class Test;
struct ComtradeSignal;

// The active test as one item model. A manual test shows each step as a top-level row (the
// line of its fundamental values and parameters, StepCells line 0) with the step's other lines
// as its children: the phases, then one child per harmonic. A COMTRADE test shows one row: the
// recording's file, the times and states of its results. A row's number ("№") is its vertical
// heading: it belongs to the place, not to the step, and the column under "№" holds nothing. Every edit of the steps
// goes through the model (setData, insertRows, removeRows, moveRows, insertSteps), which keeps
// the views told; whoever replaces the test or its steps from outside (a run's start, undo, a
// project read, another active test) calls reset, and results that arrive or go without an edit
// are shown by resultsChanged.
class StepsModel : public QAbstractItemModel, public StepColumns {
    Q_OBJECT

public:
    // The COMTRADE row's columns.
    enum RecordingColumn { RecordingNumber = 0, RecordingFile = 1, RecordingTimes = 2, RecordingStates = 3 };
    static constexpr int kRecordingColumnCount = 4;

    // The project is read through its active test.
    explicit StepsModel(Project* project, QObject* parent = nullptr);

    // The active test, or its steps, were replaced: every index made before is invalid.
    void reset();
    // Results shown up to this many records (-1: all).
    void setResultsLimit(int limit);
    // The results of steps first to last (rows; for a COMTRADE test, 0) came or went.
    void resultsChanged(int first, int last);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // New steps with the default values, before the step at `row` (at the end when it is the
    // step count); only under the root of a test that is not a recording.
    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    // Steps move among the steps; a step's lines move with it.
    bool moveRows(const QModelIndex& sourceParent, int sourceRow, int count, const QModelIndex& destinationParent,
                  int destinationChild) override;
    // Copies of these steps before the step at `row`: the same signal and assessment, no records.
    bool insertSteps(int row, const std::vector<ManualStep>& steps);

    // The ten fundamentals (magnitudes and angles) of a step set from `values` as one edit, and
    // the fault they were entered as (none: a plain edit); what they no longer played goes as
    // with any edit. False for no such step.
    bool setSignals(int step, const ManualStep& values, const std::optional<Fault>& fault);

    // The recording's file and the channel chosen for each output, as the channel dialog leaves
    // them; results of a recording that played otherwise go. False for a test that is no
    // recording.
    bool setRecording(const ComtradeSignal& chosen);

    // The editor a cell of a step takes; none for the COMTRADE row, whose file has its chooser.
    EditorRange editorRange(const QModelIndex& index) const;
    // The step (row under the root) an index belongs to; -1 for none.
    static int stepOf(const QModelIndex& index);
    // The index's line within its step (StepCells: 0 the fundamental, 1 the phases, 2 + k the
    // harmonic k); -1 for none.
    static int lineOf(const QModelIndex& index);
    // The index of a step's line.
    QModelIndex lineIndex(int step, int line, int column) const;

signals:
    // A value, a step or the recording of the active test was changed through the model.
    void edited();

private:
    class LineAnnouncer;
    friend class LineAnnouncer;

    Test* test() const;
    bool isRecording() const;
    // The test has a step at this row (a test replaced from outside may have fewer until the
    // model is reset).
    bool holdsStep(int step) const;
    StepCells cellsOf(int step) const;
    Qt::ItemFlags baseFlags(int line) const;
    // A step's number, finished mark and results may have changed from `first` on.
    void stepsChangedFrom(int first);
    void renumber();
    bool setRecordingFile(const QVariant& value);
    void reportChangedCells(int step, const std::vector<StepCells::Cell>& before);

    Project* project;
    int resultsLimit = -1;
    // One per step of the shown test, in step order: the identity that a step's lines point to
    // in their indices, kept while the step moves.
    std::vector<quintptr> identities;
    QHash<quintptr, int> rowOfIdentity;
    quintptr nextIdentity = 1;
};
