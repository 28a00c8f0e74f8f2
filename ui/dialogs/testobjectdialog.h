#pragma once

#include "model/testobject.h"

#include <QDialog>

#include <vector>

class CustomDoubleSpinBox;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

// «Объект испытаний»: the relay under test, its line and the stages to test, with who tests and
// when. It edits a copy: the caller takes testObject() once it was accepted. Numbers go through
// the entry rules of the step table (CellEntry, TypedEntry: taken as typed or refused with the
// reason); «Сохранить» is refused while a field holds a refused text or the object has problems
// (validate()), which show under the form with the stage they belong to.
class TestObjectDialog : public QDialog {
    Q_OBJECT

public:
    explicit TestObjectDialog(const TestObject& object, QWidget* parent = nullptr);

    const TestObject& testObject() const { return mObject; }
    // The object differs from the one the dialog was opened with.
    bool changed() const { return mObject != mOpened; }
    // What «Сохранить» last refused, one line per problem; empty when nothing was.
    QString problemsText() const;

public slots:
    void accept() override;

private:
    void buildForm();
    void loadObject();
    void addStage(StageKind kind);
    void removeStage();
    void showStage(int index);
    void refreshStageNames();
    void takeStageText();
    void setStageSignal(OutputSignal signal, bool measured);
    void setScope(int index);
    void setCurve(int index);
    void applyStageKind();
    ProtectionStage* stage();
    std::vector<CustomDoubleSpinBox*> numberBoxes() const;

    TestObject mObject;
    const TestObject mOpened;
    int mStage = -1;
    // Set while the form shows a stage, so that its widgets' signals do not write it back.
    bool mLoading = false;

    QLineEdit* lineEditDeviceName;
    QLineEdit* lineEditDeviceType;
    QLineEdit* lineEditSerialNumber;
    QLineEdit* lineEditSubstation;
    QLineEdit* lineEditFeeder;
    QPlainTextEdit* plainTextEditNotes;
    QLineEdit* lineEditOperator;
    QCheckBox* checkBoxTestDate;
    QDateEdit* dateEditTest;
    CustomDoubleSpinBox* spinFrequency;
    CustomDoubleSpinBox* spinNominalCurrent;
    CustomDoubleSpinBox* spinNominalVoltage;

    QListWidget* listStages;
    QPushButton* buttonRemoveStage;
    QLineEdit* lineEditStageName;
    QComboBox* comboScope;
    QCheckBox* signalBoxes[kOutputSignalCount];
    CustomDoubleSpinBox* spinPickup;
    QLabel* labelPickupUnit;
    QComboBox* comboCurve;
    CustomDoubleSpinBox* spinTime;
    CustomDoubleSpinBox* spinTms;
    CustomDoubleSpinBox* spinResetRatio;
    CustomDoubleSpinBox* spinResetTime;
    CustomDoubleSpinBox* spinPickupTolerance;
    CustomDoubleSpinBox* spinTimeTolerance;
    CustomDoubleSpinBox* spinTimeMinimum;
    QWidget* stageEditor;
    QLabel* labelProblems;
};
