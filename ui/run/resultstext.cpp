/*
 * Builds the two texts of a results cell pair, times and states, from a list of contact records.
 * Each step adds one line to both texts, so that a time and its state stay on the same row.
 * resultsText gives the records and the interruption mark, and appendStepEnd can then add the
 * closing line.
 */
#include "ui/run/resultstext.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("ResultsText", text);
}

// Begins with a line break, so the first record must already be in the text.
void appendRecord(ResultsText& text, const BlockState& record)
{
    text.times += QLatin1Char('\n') + QString::number(record.seconds(), 'f', 3);
    text.states += QLatin1Char('\n') + blockStateText(record.state);
}

ResultsText recordsText(const BlockState* records, int count, int limit)
{
    ResultsText text;
    if (count <= 0)
        return text;
    text.times = QString::number(records[0].seconds(), 'f', 3);
    text.states = blockStateText(records[0].state);
    if (count == 1)
        return text;

    // With 5 records and a limit of 3, records 0 to 2 are shown and "..." follows. A limit of 0
    // still shows record 0, written above.
    const int shown = limit < 0 ? count : std::min(count, limit);
    for (int k = 1; k < shown; ++k)
        appendRecord(text, records[k]);
    if (limit >= 0 && limit < count) {
        text.times += QStringLiteral("\n...");
        text.states += QStringLiteral("\n...");
    }
    return text;
}

} // namespace

QString blockStateText(bool state)
{
    return state ? translated("Откл") : translated("Вкл");
}

ResultsText resultsText(const BlockState* records, int count, int limit, bool interruptedHere)
{
    ResultsText text = recordsText(records, count, limit);
    if (!interruptedHere)
        return text;
    // Both cells get the line, so that their lines stay side by side.
    const QString separator = text.times.isEmpty() ? QString() : QStringLiteral("\n");
    text.times += separator + QStringLiteral("—");
    text.states += separator + translated("Прерван");
    return text;
}

void appendStepEnd(ResultsText& text, const StepEnd& end)
{
    if (!end.known())
        return;
    // An empty text gets no leading line break. Testing the times is enough, as both texts are
    // filled together.
    const QString separator = text.times.isEmpty() ? QString() : QStringLiteral("\n");
    text.times += separator + end.secondsText();
    text.states += separator + translated("конец %1").arg(end.text());
}
