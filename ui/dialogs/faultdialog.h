#pragma once

#include "ui/dialogs/faultrequest.h"

#include <QDialog>

#include <optional>

class CustomDoubleSpinBox;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;

// «Задать КЗ…»: a fault stated as an engineer states it (its type, the current in amperes or in
// multiples of the nominal current or a stage's pickup, the current's angle behind its voltage,
// the voltage of the faulted phases or of the loop, the line's nominal voltage, the load the
// healthy phases carry and whether the I0 output plays the residual). Every number is taken
// as typed or refused with its reason; what the step would play of the fault shows beneath,
// and the dialog is not confirmed while the step could not play it.
class FaultDialog : public QDialog {
    Q_OBJECT

public:
    explicit FaultDialog(const FaultRequest& request, QWidget* parent = nullptr);

    // The fault as the fields hold it; none while a field's text is refused.
    std::optional<Fault> fault() const;

public slots:
    void accept() override;

private:
    void buildForm();
    void showFault(const Fault& fault);
    void baseChanged();
    void typeChanged();
    void refresh();
    double amperesPerUnit() const;

    FaultRequest request;
    QComboBox* type = nullptr;
    CustomDoubleSpinBox* current = nullptr;
    QComboBox* base = nullptr;
    QLabel* amperes = nullptr;
    CustomDoubleSpinBox* angle = nullptr;
    QLabel* voltageLabel = nullptr;
    CustomDoubleSpinBox* voltage = nullptr;
    CustomDoubleSpinBox* nominal = nullptr;
    CustomDoubleSpinBox* load = nullptr;
    CustomDoubleSpinBox* loadAngle = nullptr;
    QCheckBox* residual = nullptr;
    QLabel* previewLabel = nullptr;
    QLabel* refusalLabel = nullptr;
    QDialogButtonBox* buttons = nullptr;
    int shownBase = 0;
};
