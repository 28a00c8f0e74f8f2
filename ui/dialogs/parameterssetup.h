#pragma once

#include "model/project.h"

#include <QDialog>

#include <vector>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QDoubleSpinBox;
class QLineEdit;

// The project-wide settings: conversion coefficients, sensor types, the output of every signal
// and the project's name. Every change in a widget is written into the project at once; the
// window marks the project modified when the dialog was accepted after a change. "Отмена" (and
// Esc, and closing the dialog) puts back the settings and the name it was opened with.
class ParametersSetup : public QDialog {
    Q_OBJECT

public:
    ParametersSetup(Project* project, QWidget* parent = nullptr);

    // A widget changed since the dialog was last shown, and the dialog was not cancelled.
    bool changed() const { return mChanged; }

public slots:
    // Refused while a coefficient's field holds a text it does not take.
    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void on_lineEditProjectName_editingFinished();
    void on_doubleSpinBoxPhaseCurA_valueChanged(double value);
    void on_doubleSpinBoxPhaseCurB_valueChanged(double value);
    void on_doubleSpinBoxPhaseCurC_valueChanged(double value);
    void on_doubleSpinBoxNullCur_valueChanged(double value);
    void on_doubleSpinBoxPhaseVoltA_valueChanged(double value);
    void on_doubleSpinBoxPhaseVoltB_valueChanged(double value);
    void on_doubleSpinBoxPhaseVoltC_valueChanged(double value);
    void on_doubleSpinBoxPhaseVoltR_valueChanged(double value);
    void on_doubleSpinBoxPhaseVoltS_valueChanged(double value);
    void on_doubleSpinBoxPhaseVoltT_valueChanged(double value);
    void on_comboBoxSensorCur_currentIndexChanged(int index);
    void on_comboBoxSensorVolt_currentIndexChanged(int index);
    void on_comboBoxSensorNullCur_currentIndexChanged(int index);
    void on_comboBoxOutCurA_currentIndexChanged(int index);
    void on_comboBoxOutCurB_currentIndexChanged(int index);
    void on_comboBoxOutCurC_currentIndexChanged(int index);
    void on_comboBoxOutCurNull_currentIndexChanged(int index);
    void on_comboBoxOutVoltA_currentIndexChanged(int index);
    void on_comboBoxOutVoltB_currentIndexChanged(int index);
    void on_comboBoxOutVoltC_currentIndexChanged(int index);
    void on_comboBoxOutVoltR_currentIndexChanged(int index);
    void on_comboBoxOutVoltS_currentIndexChanged(int index);
    void on_comboBoxOutVoltT_currentIndexChanged(int index);
    void on_checkBoxCurrGroup_stateChanged(int state);
    void on_checkBoxVoltGroup_stateChanged(int state);
    void on_checkBoxSaveRunRecord_toggled(bool checked);
    void on_comboBoxRunRecordRate_currentIndexChanged(int index);

private:
    void buildForm();
    void takeName();
    void setCoefficient(OutputSignal signal, double shownValue);
    void setOutput(OutputSignal signal, int index);
    // "Применить ко всем": the followers take the first coefficient of their group, and are
    // greyed out while the group is checked.
    void copyToFollowers(OutputSignal first, const std::vector<OutputSignal>& followers);
    void setGrouped(OutputSignal first, const std::vector<OutputSignal>& followers, bool grouped);
    void loadFromProject();
    void offerRunRecordRates(qint32 current);

    Project* project;
    bool mChanged = false;
    // What the project held when the dialog was shown.
    QByteArray openedName;
    ProjectSettings openedSettings;

    QLineEdit* lineEditProjectName;
    QDoubleSpinBox* spinBoxes[kOutputSignalCount];
    QComboBox* comboBoxSensorCur;
    QComboBox* comboBoxSensorVolt;
    QComboBox* comboBoxSensorNullCur;
    QComboBox* outputBoxes[kOutputSignalCount];
    QCheckBox* checkBoxCurrGroup;
    QCheckBox* checkBoxVoltGroup;
    QCheckBox* checkBoxSaveRunRecord;
    QComboBox* comboBoxRunRecordRate;
    QDialogButtonBox* buttonBox;
};
