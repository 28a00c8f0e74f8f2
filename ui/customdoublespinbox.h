#pragma once

#include <QDoubleSpinBox>

// A decimal editor in which an emptied field commits 0 (or the minimum when 0 is out of
// range) instead of falling back to the previous value, and a comma is taken as the decimal
// point.
class CustomDoubleSpinBox : public QDoubleSpinBox {
    Q_OBJECT

public:
    using QDoubleSpinBox::QDoubleSpinBox;

    QValidator::State validate(QString& input, int& pos) const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
