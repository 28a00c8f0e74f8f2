#pragma once

#include <QDoubleSpinBox>

// A decimal editor in which an emptied field commits 0 (or the minimum when 0 is out of
// range) instead of falling back to the previous value.
class CustomDoubleSpinBox : public QDoubleSpinBox {
    Q_OBJECT

public:
    using QDoubleSpinBox::QDoubleSpinBox;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
