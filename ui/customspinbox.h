#pragma once

#include <QSpinBox>

// An integer editor in which an emptied field commits 0 (or the minimum when 0 is out of
// range) instead of falling back to the previous value.
class CustomSpinBox : public QSpinBox {
    Q_OBJECT

public:
    using QSpinBox::QSpinBox;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
