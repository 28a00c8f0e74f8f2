#pragma once

#include "ui/entry/typedentry.h"

#include <QSpinBox>

// An integer editor that takes exactly the text typed, under its CellEntry (TypedEntry): a
// text the entry refuses is kept as typed with its reason, never cut to the digits that fit.
class CustomSpinBox : public QSpinBox {
    Q_OBJECT

public:
    using QSpinBox::QSpinBox;

    // Sets the range too.
    void setEntry(const CellEntry& entry);
    TypedEntry& typedEntry() const { return typed; }

    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
    void stepBy(int steps) override;

protected:
    void showEvent(QShowEvent* event) override;
    int valueFromText(const QString& text) const override;

private:
    mutable TypedEntry typed{this};
};
