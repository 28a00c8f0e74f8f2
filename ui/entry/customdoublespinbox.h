#pragma once

#include "ui/entry/typedentry.h"

#include <QDoubleSpinBox>

// A decimal editor that takes exactly the text typed, with a comma or a point, under its
// CellEntry (TypedEntry): a text the entry refuses is kept as typed with its reason, never cut
// to the places or digits that fit.
class CustomDoubleSpinBox : public QDoubleSpinBox {
    Q_OBJECT

public:
    using QDoubleSpinBox::QDoubleSpinBox;

    // Sets the decimals and the range too.
    void setEntry(const CellEntry& entry);
    TypedEntry& typedEntry() const { return typed; }

    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
    void stepBy(int steps) override;

protected:
    void showEvent(QShowEvent* event) override;
    double valueFromText(const QString& text) const override;

private:
    mutable TypedEntry typed{this};
};
