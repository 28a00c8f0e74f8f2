#include "ui/entry/typedentry.h"

#include "ui/entry/customdoublespinbox.h"
#include "ui/entry/customspinbox.h"

#include <QAbstractSpinBox>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kNoteMinimumWidth = 360;

// Stored values are floats or doubles; one the box shows to its decimals is the same value.
bool sameValue(double a, double b)
{
    return std::abs(a - b) <= 1e-6 * std::max(1.0, std::abs(b));
}

} // namespace

TypedEntry::TypedEntry(QAbstractSpinBox* box)
    : mBox(box), mLine(box->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly))
{
    box->installEventFilter(this);
    if (mLine)
        connect(mLine, &QLineEdit::textChanged, this, &TypedEntry::follow);
}

TypedEntry::~TypedEntry()
{
    delete mNote;
}

TypedEntry* TypedEntry::of(const QWidget* editor)
{
    if (const auto* spin = qobject_cast<const CustomSpinBox*>(editor))
        return &spin->typedEntry();
    if (const auto* spin = qobject_cast<const CustomDoubleSpinBox*>(editor))
        return &spin->typedEntry();
    return nullptr;
}

void TypedEntry::setEntry(const CellEntry& entry)
{
    mEntry = entry;
    mBox->setToolTip(mEntry.rule());
}

CellEntry::Reading TypedEntry::reading() const
{
    return mEntry.read(mLine ? mLine->text() : QString());
}

QValidator::State TypedEntry::validate(const QString& text) const
{
    return mEntry.read(text).accepted ? QValidator::Acceptable : QValidator::Intermediate;
}

bool TypedEntry::holdsRefused()
{
    const CellEntry::Reading held = reading();
    mFollowedText = mLine ? mLine->text() : QString();
    showReason(held.refusal);
    return !held.accepted;
}

void TypedEntry::showStored(double stored)
{
    const CellEntry::Reading held = reading();
    if (!mLine || (held.accepted && sameValue(held.value, stored)))
        return;
    mStoredText = QLocale::c().toString(stored, 'g', 7);
    mLine->setText(mStoredText);
    if (mBox->isVisible())
        shown();
}

void TypedEntry::shown()
{
    if (mStoredText.isEmpty() || !mLine)
        return;
    mLine->setText(mStoredText);
    // Selected as a value the view opens the editor on is, so that typing replaces it.
    mLine->selectAll();
    mStoredText.clear();
}

void TypedEntry::follow()
{
    const CellEntry::Reading typed = reading();
    mFollowedText = mLine ? mLine->text() : QString();
    // "-" on the way to -120 is no number yet, and "0" on the way to 0.125 s not below the range.
    showReason(typed.incomplete ? QString() : typed.refusal);
}

bool TypedEntry::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != mBox)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress: {
        // Enter would put the previous value back, and in a dialog go on to its default button.
        const int key = static_cast<const QKeyEvent*>(event)->key();
        return (key == Qt::Key_Return || key == Qt::Key_Enter) && holdsRefused();
    }
    case QEvent::FocusOut:
        if (!holdsRefused())
            return false;
        // The line edit still hears that it lost the focus; the box would put its previous value
        // back.
        if (mLine)
            QCoreApplication::sendEvent(mLine, event);
        mBox->update();
        return true;
    case QEvent::ActivationChange:
        // A box in a window that loses the activation puts its previous value back too.
        return holdsRefused();
    case QEvent::Paint:
        // The box sets its text for a value with the line edit's signals blocked, and repaints.
        if (mLine && mLine->text() != mFollowedText)
            QMetaObject::invokeMethod(this, &TypedEntry::follow, Qt::QueuedConnection);
        return false;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
        placeNote();
        return false;
    case QEvent::Hide:
        if (mNote)
            mNote->hide();
        return false;
    default:
        return false;
    }
}

void TypedEntry::showReason(const QString& refusal)
{
    if (mBox->property(kRefusalProperty).toString() != refusal) {
        mBox->setProperty(kRefusalProperty, refusal);
        mBox->setStyleSheet(refusal.isEmpty() ? QString()
                                              : QStringLiteral("QAbstractSpinBox { border: 2px solid #d32f2f; }"));
        mBox->setToolTip(refusal.isEmpty() ? mEntry.rule() : refusal);
    }
    if (refusal.isEmpty()) {
        if (mNote)
            mNote->hide();
        return;
    }
    if (!mNote) {
        // On the box's window, so that the note is not cut off at the edge of a table's viewport.
        mNote = new QLabel(mBox->window());
        mNote->setObjectName(QStringLiteral("typedEntryRefusal"));
        mNote->setWordWrap(true);
        mNote->setStyleSheet(QStringLiteral(
            "QLabel { background: #fff4f4; color: #b71c1c; border: 1px solid #d32f2f; padding: 3px; }"));
    }
    mNote->setText(refusal);
    placeNote();
}

void TypedEntry::placeNote()
{
    if (!mNote)
        return;
    QWidget* top = mNote->parentWidget();
    if (!top || !mBox->isVisible() || mBox->property(kRefusalProperty).toString().isEmpty()) {
        mNote->hide();
        return;
    }
    mNote->setFixedWidth(std::min(std::max(mBox->width(), kNoteMinimumWidth), top->width()));
    mNote->setFixedHeight(mNote->heightForWidth(mNote->width()));
    QPoint at = mBox->mapTo(top, QPoint(0, mBox->height()));
    // Above the box where there is no room below it.
    if (at.y() + mNote->height() > top->height())
        at.ry() -= mBox->height() + mNote->height();
    at.setX(std::clamp(at.x(), 0, std::max(0, top->width() - mNote->width())));
    at.setY(std::max(at.y(), 0));
    mNote->move(at);
    mNote->show();
    mNote->raise();
}
