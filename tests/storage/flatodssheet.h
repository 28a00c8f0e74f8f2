#pragma once

#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

// What a spreadsheet holds in one cell: the type it took the content as, the number for a
// numeric cell, and the text as shown, one entry per line (per paragraph of the cell).
struct SheetCell {
    QString valueType; // office:value-type ("float", "string", ...); empty for an empty cell
    double value = 0;
    QStringList lines;
};

// The first table of a flat OpenDocument spreadsheet (.fods), as LibreOffice writes it when it
// converts a file, addressed the way a user reads it ("B17").
class FlatOdsSheet {
public:
    // False, with errorString(), when the file cannot be read or holds no table.
    bool read(const QString& fileName);
    QString errorString() const { return mError; }

    // An empty cell for a reference beyond what the table holds; nothing for a malformed one.
    std::optional<SheetCell> cell(const QString& reference) const;

private:
    QMap<QPair<int, int>, SheetCell> mCells; // (row, column) from 0; empty cells left out
    QString mError;
};
