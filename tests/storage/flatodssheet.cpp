/*
 * Reads one table into a sparse map in a single forward pass, then answers lookups by cell name.
 * read() tracks the row and column and spreads repeated rows and cells over their positions, while
 * readCell() and readParagraph() each consume a whole element, so the main loop does not meet the
 * tags inside a cell. cell() turns a name into the zero-based pair that keys the map. Until read()
 * has succeeded there is no complete table to ask.
 */
#include "tests/storage/flatodssheet.h"

#include <QFile>
#include <QRegularExpression>
#include <QVector>
#include <QXmlStreamReader>

namespace {

const QString kOfficeNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QString kTableNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
const QString kTextNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");

// Compares the namespace and not the prefix, which a file is free to choose.
bool isElement(const QXmlStreamReader& xml, const QString& ns, const char* name)
{
    return xml.namespaceUri() == ns && xml.name() == QLatin1String(name);
}

// Rows and cells that repeat are written once with their count.
int repeatCount(const QXmlStreamReader& xml, const char* attribute)
{
    // A missing or unreadable count converts to 0 and is taken as 1.
    const int count = xml.attributes().value(kTableNs, QLatin1String(attribute)).toInt();
    return count > 0 ? count : 1;
}

// One text:p, with the spaces, tabs and line breaks it stores as elements.
QString readParagraph(QXmlStreamReader& xml)
{
    QString text;
    // The text:p is already open, hence 1. Nested elements raise and lower the depth, so text
    // inside a span is kept and the loop stops at the paragraph's own end. atEnd() also turns true
    // on an XML error, which ends the loop in a broken file.
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::Characters:
            text += xml.text();
            break;
        case QXmlStreamReader::StartElement:
            ++depth;
            if (isElement(xml, kTextNs, "s")) {
                // A count of 3 adds three blanks; an element without a count stands for one.
                const int spaces = xml.attributes().value(kTextNs, QLatin1String("c")).toInt();
                text += QString(spaces > 0 ? spaces : 1, QLatin1Char(' '));
            } else if (isElement(xml, kTextNs, "tab")) {
                text += QLatin1Char('\t');
            } else if (isElement(xml, kTextNs, "line-break")) {
                text += QLatin1Char('\n');
            }
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    return text;
}

// The reader stands on a table:table-cell or table:covered-table-cell; it is left on its end.
SheetCell readCell(QXmlStreamReader& xml)
{
    SheetCell cell;
    // The attributes belong to the current token, so they are read before the reader moves on to
    // the paragraphs. A text cell has no numeric value and gets 0.
    cell.valueType = xml.attributes().value(kOfficeNs, QLatin1String("value-type")).toString();
    cell.value = xml.attributes().value(kOfficeNs, QLatin1String("value")).toDouble();
    while (xml.readNextStartElement()) {
        if (isElement(xml, kTextNs, "p"))
            cell.lines << readParagraph(xml);
        else
            xml.skipCurrentElement(); // comments and the like are no part of the content
    }
    return cell;
}

// A cell with neither a type nor a paragraph, such as one that has just a style.
bool isEmpty(const SheetCell& cell)
{
    return cell.valueType.isEmpty() && cell.lines.isEmpty();
}

} // namespace

bool FlatOdsSheet::read(const QString& fileName)
{
    // Cleared first, so a file that cannot be opened does not leave the cells of an earlier one.
    mCells.clear();
    mError.clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        mError = file.errorString();
        return false;
    }
    QXmlStreamReader xml(&file);
    bool inTable = false;
    int row = 0;
    int column = 0;
    int rowRepeat = 1;
    // The cells of the current row with their columns, held back until the row ends and can be
    // copied to each row it stands for.
    QVector<QPair<int, SheetCell>> rowCells;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (isElement(xml, kTableNs, "table")) {
                inTable = true;
            } else if (inTable && isElement(xml, kTableNs, "table-row")) {
                column = 0;
                rowRepeat = repeatCount(xml, "number-rows-repeated");
                rowCells.clear();
            } else if (inTable
                       && (isElement(xml, kTableNs, "table-cell")
                           || isElement(xml, kTableNs, "covered-table-cell"))) {
                // Read before readCell(), which leaves the reader on the end tag, where the
                // attribute is gone.
                const int repeat = repeatCount(xml, "number-columns-repeated");
                const SheetCell cell = readCell(xml);
                // The empty cells that fill a row to the sheet's end are counted, never stored.
                if (!isEmpty(cell)) {
                    for (int i = 0; i < repeat; ++i)
                        rowCells.append({column + i, cell});
                }
                // Empty cells move the column too: after one repeated three times from A, the next
                // cell is D.
                column += repeat;
            }
        } else if (token == QXmlStreamReader::EndElement && inTable) {
            if (isElement(xml, kTableNs, "table-row")) {
                // The isEmpty() test ends the loop at once for an empty row, which may be repeated
                // up to the end of the sheet; the row number still advances below.
                for (int i = 0; i < rowRepeat && !rowCells.isEmpty(); ++i) {
                    for (const auto& placed : qAsConst(rowCells))
                        mCells.insert({row + i, placed.first}, placed.second);
                }
                row += rowRepeat;
            } else if (isElement(xml, kTableNs, "table")) {
                // Later tables are not read.
                return true;
            }
        }
    }
    mError = xml.hasError() ? xml.errorString() : QStringLiteral("no table in the file");
    return false;
}

std::optional<SheetCell> FlatOdsSheet::cell(const QString& reference) const
{
    // Capitals and a row from 1 without leading zeros: b2, A0 and B02 give nothing.
    static const QRegularExpression pattern(QStringLiteral("^([A-Z]+)([1-9][0-9]*)$"));
    const QRegularExpressionMatch match = pattern.match(reference);
    if (!match.hasMatch())
        return std::nullopt;
    int column = 0;
    // Letters are digits from 1 to 26, with no zero: AB is 1 × 26 + 2 = 28, stored as column 27.
    for (const QChar letter : match.captured(1))
        column = column * 26 + (letter.unicode() - 'A' + 1);
    const int row = match.captured(2).toInt();
    return mCells.value({row - 1, column - 1});
}
