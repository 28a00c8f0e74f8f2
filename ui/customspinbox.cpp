/*
 * Puts 0 into an emptied field before the base class handles Enter.
 */
#include "ui/customspinbox.h"

#include <QKeyEvent>

void CustomSpinBox::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && cleanText().isEmpty())
        setValue(0);
    QSpinBox::keyPressEvent(event);
}
