#include "ui/customdoublespinbox.h"

#include <QKeyEvent>

void CustomDoubleSpinBox::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && cleanText().isEmpty())
        setValue(0.0);
    QDoubleSpinBox::keyPressEvent(event);
}
