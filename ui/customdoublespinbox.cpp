#include "ui/customdoublespinbox.h"

#include "ui/cellentry.h"

#include <QKeyEvent>

void CustomDoubleSpinBox::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && cleanText().isEmpty())
        setValue(0.0);
    QDoubleSpinBox::keyPressEvent(event);
}

QValidator::State CustomDoubleSpinBox::validate(QString& input, int& pos) const
{
    // The step editors read numbers with a point whatever the system's language; a comma typed
    // out of habit becomes that point.
    if (locale().decimalPoint() == QLatin1Char('.'))
        input = CellEntry::withDecimalPoint(input);
    return QDoubleSpinBox::validate(input, pos);
}
