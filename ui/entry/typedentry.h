#pragma once

#include "ui/entry/cellentry.h"

#include <QObject>
#include <QPointer>
#include <QValidator>

class QAbstractSpinBox;
class QLabel;
class QLineEdit;

// Applies a CellEntry to a spin box (CustomSpinBox, CustomDoubleSpinBox): the text stays as
// typed, since no key is dropped and nothing is fixed up, and the box's value follows it only
// while the entry takes it. While the entry refuses the text, the box is framed red and the
// reason shows in a note under it and in its tool tip (while it is typed, not for a text that
// typing on can still make one the entry takes); Enter, leaving the box, its arrows and
// the window losing the activation leave the text as it is, where the toolkit's spin box would
// put its previous value back or store what was left of the text after dropping keys.
class TypedEntry : public QObject {
    Q_OBJECT

public:
    // The property of the box that holds why its text is refused; empty while it is taken.
    static constexpr char kRefusalProperty[] = "refusal";

    explicit TypedEntry(QAbstractSpinBox* box);
    ~TypedEntry() override;

    // The entry of the box's own editor, or none for another widget.
    static TypedEntry* of(const QWidget* editor);

    void setEntry(const CellEntry& entry);
    const CellEntry& entry() const { return mEntry; }
    CellEntry::Reading read(const QString& text) const { return mEntry.read(text); }
    // The box's text as the entry reads it.
    CellEntry::Reading reading() const;
    // Acceptable for a text the entry takes, Intermediate for any other: never Invalid, which
    // would drop the key typed.
    QValidator::State validate(const QString& text) const;
    // True when the box's text is refused; its reason is then shown.
    bool holdsRefused();
    // A stored value the box cannot hold (out of its range, or finer than it: from a file) shows
    // as it is, refused, rather than as the nearest value the box holds, which Enter would store.
    void showStored(double stored);
    // Called by the box once it has shown, which sets its text from its value.
    void shown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    void showReason(const QString& refusal);
    void placeNote();

    QAbstractSpinBox* mBox;
    QLineEdit* mLine;
    CellEntry mEntry;
    QPointer<QLabel> mNote;
    // The text of a stored value the box cannot hold, until the box shows.
    QString mStoredText;
    // The text whose reason the box shows.
    QString mFollowedText;
};
