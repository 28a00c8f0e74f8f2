/*
 * Builds the test protocol as one HTML document, and a line of plain text for its page header.
 * html() joins sections made by the helpers above it: the first part identifies the project, the
 * relay, the sensors and the bench and ends with the conclusion and signatures, then come the
 * settings, the summary and the tests, each test on a new page. The sections nest table(), row()
 * and cell(), which insert their arguments as they are, so text from the project has to be escaped
 * before it reaches them. Verdicts are computed from the stored results while the report is built,
 * and nothing in the project is changed.
 */
#include "report/protocolreport.h"

#include "model/stepend.h"
#include "model/stepverdict.h"
#include "model/testverdict.h"
#include "report/reportconclusion.h"

#include <QColor>
#include <QCoreApplication>
#include <QStringList>

#include <algorithm>

namespace {

// Labels that come from the model, such as sensor types and time curves, also pass through here,
// so their translations are looked up in the "ProtocolReport" context too. Text without a
// translation comes back unchanged.
QString tr(const char* text)
{
    return QCoreApplication::translate("ProtocolReport", text);
}

// For the byte strings of the project, which are decoded as UTF-8 first; plain() does the same for
// a QString.
QString escaped(const QByteArray& utf8)
{
    return QString::fromUtf8(utf8).toHtmlEscaped();
}

// Numbers as the CSV export writes them: six significant digits, the shorter form.
QString number(double value)
{
    // Six digits also hide the noise of a float widened to double: 0.1f prints as "0.1", not
    // 0.100000001. From a million up the form turns to an exponent, so 1234567 gives
    // "1.23457e+06".
    return QString::number(value, 'g', 6);
}

QString seconds(double value)
{
    // Fixed to the millisecond, trailing zeros kept, so times line up in a column: 0.5 gives
    // "0.500".
    return QString::number(value, 'f', 3);
}

// Shared by the step, summary and conclusion cells. QColor::name() turns them into the "#c6efce"
// and "#ffc7ce" that the bgcolor attribute takes.
const QColor kPass(198, 239, 206);
const QColor kFail(255, 199, 206);

// The content goes in as markup, so callers escape it first. Both arguments are replaced in a
// single pass: a "%1" or "%2" inside the content stays as text, which two chained arg() calls
// would not ensure.
QString cell(const QString& content, const QString& attributes = QString())
{
    return QStringLiteral("<td%1>%2</td>").arg(attributes.isEmpty() ? QString() : QLatin1Char(' ') + attributes, content);
}

QString headerCell(const QString& content)
{
    return QStringLiteral("<th>%1</th>").arg(content);
}

// The cells must already be wrapped by cell() or headerCell(); a bare string would land in the row
// outside any cell.
QString row(const QStringList& cells)
{
    return QStringLiteral("<tr>%1</tr>\n").arg(cells.join(QString()));
}

// The rows come before the header in the arguments but after it in the output. An empty headerRow
// gives a table without a header, as the tables of name and value pairs use it.
QString table(const QString& rows, const QString& headerRow, const QString& cssClass = QString())
{
    return QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\"%1>\n%2%3</table>\n")
        .arg(cssClass.isEmpty() ? QString() : QStringLiteral(" class=\"%1\"").arg(cssClass), headerRow, rows);
}

// An outcome of None gives an empty string, which cell() turns into a plain <td>, so a cell
// without a verdict keeps the page's background.
QString verdictAttributes(StepVerdict::Outcome outcome)
{
    switch (outcome) {
    case StepVerdict::Outcome::Pass: return QStringLiteral("bgcolor=\"%1\"").arg(kPass.name());
    case StepVerdict::Outcome::Fail: return QStringLiteral("bgcolor=\"%1\"").arg(kFail.name());
    case StepVerdict::Outcome::None: break;
    }
    return QString();
}

// Maps a whole test's summary onto the step colours, so the summary table and the step results
// cannot drift apart. A summary that is neither passed nor failed stays uncoloured.
QString summaryAttributes(TestVerdict::Summary summary)
{
    if (summary == TestVerdict::Summary::Passed)
        return verdictAttributes(StepVerdict::Outcome::Pass);
    if (summary == TestVerdict::Summary::Failed)
        return verdictAttributes(StepVerdict::Outcome::Fail);
    return QString();
}

QString modeText(const Test& test)
{
    switch (test.type()) {
    case TestType::Manual: return tr("Заданная вручную последовательность");
    case TestType::Comtrade: return tr("Сигналы из comtrade файла");
    case TestType::Search: return tr("Поиск уставки");
    case TestType::TimeCharacteristic: return tr("Времятоковая характеристика");
    case TestType::None: break;
    }
    // Reached for TestType::None and for a value that matches no case.
    return tr("Не задан");
}

// The one order of signals for the settings rows, the coefficient and step columns and the
// COMTRADE channels. Header and value cells are both filled by walking this array, which keeps
// them aligned; a signal added here also widens the steps table.
const OutputSignal kReportOrder[] = {
    OutputSignal::CurrentA, OutputSignal::CurrentB, OutputSignal::CurrentC, OutputSignal::CurrentNull,
    OutputSignal::VoltageA, OutputSignal::VoltageB, OutputSignal::VoltageC,
    OutputSignal::VoltageR, OutputSignal::VoltageS, OutputSignal::VoltageT,
};

QString label(OutputSignal signal)
{
    // The same label names a signal in headers, stage lists and channel rows, so a reader can
    // match them across sections.
    return QString::fromLatin1(outputSignalInfo(signal).tableLabel);
}

// Amperes, or kilovolts for the voltages, as the step table shows them.
QString rmsText(OutputSignal signal, double rms)
{
    // Voltages are held in volts: 6300 shows as "6.3" under a header that says кВ, while a current
    // of 5 shows as "5".
    return number(isVoltage(signal) ? rms / 1000.0 : rms);
}

QString settingsSection(const ProjectSettings& settings)
{
    QString rows;
    for (OutputSignal signal : kReportOrder) {
        const bool voltage = isVoltage(signal);
        const QString what = signal == OutputSignal::CurrentNull ? tr("тока нулевой последовательности")
                             : voltage                          ? tr("фазного напряжения")
                                                                : tr("фазного тока");
        // The voltage coefficient is scaled by 1000 to go with the unit мВ/кВ: 0.05 shows as "50
        // мВ/кВ". The same 0.05 for a current stays "0.05 В/кА". coefficientsSection() repeats
        // this conversion, so the two must change together.
        const double shown = voltage ? double(settings.coefficient(signal)) * 1000.0 : double(settings.coefficient(signal));
        const OutputSignalInfo& info = outputSignalInfo(signal);
        rows += row({cell(tr("Коэффициент преобразования %1 %2").arg(what, label(signal))),
                     cell(number(shown) + QLatin1Char(' ') + (voltage ? tr("мВ/кВ") : tr("В/кА"))),
                     cell(tr("модуль %1, OUT%2 %3")
                              .arg(info.module)
                              .arg(info.output)
                              .arg(settings.outDiv(signal) ? QStringLiteral("1:10") : QStringLiteral("1:1")))});
    }
    const auto sensor = [](SensorGroup group, qint32 code) { return tr(sensorTypeText(group, code)); };
    // The sensor types belong to a group of signals and have no single output, so their value
    // spans the last two of the table's three columns. The rows below do the same.
    rows += row({cell(tr("Тип датчика тока")), cell(sensor(SensorGroup::PhaseCurrent, settings.sensorTypePhaseCurrent),
                                                   QStringLiteral("colspan=\"2\""))});
    rows += row({cell(tr("Тип датчика напряжения")),
                 cell(sensor(SensorGroup::PhaseVoltage, settings.sensorTypePhaseVoltage), QStringLiteral("colspan=\"2\""))});
    rows += row({cell(tr("Тип датчика тока нулевой последовательности")),
                 cell(sensor(SensorGroup::NullCurrent, settings.sensorTypeNullCurrent), QStringLiteral("colspan=\"2\""))});
    // The rate is shown only while run records are kept; otherwise it has no effect on the tests
    // and would mislead.
    rows += row({cell(tr("Запись испытания")),
                 cell(settings.saveRunRecord ? tr("сохраняется, %1 отсчётов в секунду").arg(settings.runRecordRate)
                                             : tr("не сохраняется"),
                      QStringLiteral("colspan=\"2\""))});
    return QStringLiteral("<h2>%1</h2>\n").arg(tr("Общие настройки"))
           + table(rows, row({headerCell(tr("Параметр")), headerCell(tr("Значение")), headerCell(tr("Выход"))}));
}

QString summarySection(const Project& project)
{
    QString rows;
    for (std::size_t i = 0; i < project.tests.size(); ++i) {
        const Test& test = project.tests[i];
        // Computed again here by the same function that testSection() uses, so the counts in this
        // table agree with those at the end of the test's own section.
        const TestVerdict verdict = TestVerdict::of(test);
        // Numbered from 1, as in the heading that testSection() gives the same test.
        rows += row({cell(QString::number(i + 1)), cell(escaped(test.name)), cell(modeText(test)),
                     cell(QString::number(verdict.passed)), cell(QString::number(verdict.failed)),
                     cell(QString::number(verdict.notAssessed)),
                     cell(verdict.text(), summaryAttributes(verdict.summary))});
    }
    const QString header = row({headerCell(tr("№")), headerCell(tr("Тест")), headerCell(tr("Режим")),
                                headerCell(tr("Пройдено")), headerCell(tr("Не пройдено")), headerCell(tr("Не оценено")),
                                headerCell(tr("Результат"))});
    return QStringLiteral("<h2>%1</h2>\n").arg(tr("Итоги")) + table(rows, header);
}

QString plain(const QString& text)
{
    return text.toHtmlEscaped();
}

QString orDash(const QString& text)
{
    // Escaping has to come before the line breaks are put in: the other way round, the <br> would
    // be escaped and printed as text. Text of nothing but spaces counts as empty, but other text
    // keeps its outer spaces.
    return text.trimmed().isEmpty() ? QStringLiteral("—") : plain(text).replace(QLatin1Char('\n'), QStringLiteral("<br>"));
}

// The symbols of the settings sheets: I> phase overcurrent, I0> earth fault, U< and U>.
QString stageKindText(const ProtectionStage& stage)
{
    // The symbols hold raw "<" and ">", so testObjectSection() passes the result through plain()
    // before it enters a cell. The scope matters for overcurrent stages alone.
    switch (stage.kind) {
    case StageKind::Overcurrent: return stage.scope == CurrentScope::Earth ? tr("I0>") : tr("I>");
    case StageKind::Undervoltage: return tr("U<");
    case StageKind::Overvoltage: return tr("U>");
    }
    return QString();
}

QString stageSignals(const ProtectionStage& stage)
{
    // A stage without inputs gives an empty string, and so an empty cell.
    QStringList names;
    for (OutputSignal signal : stage.inputs)
        names << label(signal);
    return names.join(QStringLiteral(", "));
}

QString stageTiming(const ProtectionStage& stage)
{
    // An inverse stage has no fixed time, its delay depends on the current, so the time multiplier
    // stands in the column instead: "TMS 0.1" against "0.5 с".
    if (stage.inverse())
        return tr("TMS %1").arg(number(stage.tms));
    return tr("%1 с").arg(number(stage.timeSeconds));
}

// The relay under test: who it is, the line, each stage's settings and tolerances.
QString testObjectSection(const TestObject& object)
{
    const DeviceIdentity& device = object.device;
    // Two settings to a row, so that the page keeps room for the conclusion and the signatures.
    QString rows;
    // These rows have four cells, two pairs of name and value. orDash() keeps a field that was not
    // filled in visible as a dash.
    rows += row({cell(tr("Устройство")), cell(orDash(device.name)), cell(tr("Тип")), cell(orDash(device.type))});
    rows += row({cell(tr("Заводской номер")), cell(orDash(device.serialNumber)), cell(tr("Подстанция")),
                 cell(orDash(device.substation))});
    rows += row({cell(tr("Присоединение")), cell(orDash(device.feeder)), cell(tr("Номинальные величины")),
                 cell(tr("%1 Гц; %2 А; %3 кВ (линейное)")
                          .arg(number(object.nominalFrequency), number(object.nominalCurrent), number(object.nominalVoltage)))});
    // The notes take a row only when there are some. Their value spans the three columns left
    // after the name, to fill the four of the rows above.
    if (!device.notes.trimmed().isEmpty())
        rows += row({cell(tr("Примечания")), cell(orDash(device.notes), QStringLiteral("colspan=\"3\""))});
    QString text = QStringLiteral("<h2>%1</h2>\n").arg(tr("Объект испытаний")) + table(rows, QString());

    // Without stages a sentence takes the place of the table, which would otherwise be a header
    // with nothing under it.
    if (object.stages.empty())
        return text + QStringLiteral("<p>%1</p>\n").arg(tr("Защитные функции не заданы."));
    QString stages;
    for (size_t i = 0; i < object.stages.size(); ++i) {
        const ProtectionStage& stage = object.stages[i];
        // The pickup is printed as it is stored, with no scaling, so for voltage stages the number
        // is already in kilovolts, unlike the step values that rmsText() divides by 1000.
        const QString unit = stage.kind == StageKind::Overcurrent ? tr("А") : tr("кВ");
        // Eleven cells, in the order of the header below; a new column needs both. A stage that is
        // not inverse is labelled as definite time whatever its curve field still holds, which
        // agrees with the time that stageTiming() prints for it.
        stages += row({cell(QString::number(i + 1)), cell(orDash(stage.name)), cell(plain(stageKindText(stage))),
                       cell(stageSignals(stage)), cell(number(stage.pickup) + QLatin1Char(' ') + unit),
                       cell(tr(timeCurveInfo(stage.inverse() ? stage.curve : TimeCurve::DefiniteTime).label)),
                       cell(stageTiming(stage)), cell(number(stage.resetRatio)), cell(number(stage.resetTimeSeconds)),
                       cell(tr("±%1 %").arg(number(stage.tolerance.pickupPercent))),
                       cell(tr("±%1&nbsp;%,&nbsp;≥&nbsp;%2&nbsp;мс")
                                .arg(number(stage.tolerance.timePercent), number(stage.tolerance.timeMinimumMs)))});
    }
    // The two columns with the longest text get a fixed share of the width, so that they are not
    // squeezed by the other nine.
    const QString header = row({headerCell(tr("№")), headerCell(tr("Ступень")), headerCell(tr("Вид")),
                                headerCell(tr("Сигналы")), headerCell(tr("Уставка")),
                                QStringLiteral("<th width=\"16%\">%1</th>").arg(tr("Характеристика")),
                                headerCell(tr("Время")), headerCell(tr("Кв")), headerCell(tr("Т возвр., с")),
                                headerCell(tr("Допуск уставки")),
                                QStringLiteral("<th width=\"17%\">%1</th>").arg(tr("Допуск времени"))});
    return text + QStringLiteral("<h3>%1</h3>\n").arg(tr("Уставки")) + table(stages, header);
}

// The test set as the last hardware report found it.
QString testSetSection(const BenchDescription& bench)
{
    // An empty serial number means the device was not found. The second module is worded "нет"
    // rather than "не найден".
    const auto serial = [](const QString& value, const QString& none) { return value.isEmpty() ? none : plain(value); };
    const QString header = row({headerCell(tr("Крейт")), headerCell(tr("Модуль VMK70 основной")),
                                headerCell(tr("Модуль VMK70 дополнительный")), headerCell(tr("Примечание"))});
    const QString rows = row({cell(serial(bench.crateSerial, tr("не найден"))), cell(serial(bench.masterSerial, tr("не найден"))),
                              cell(serial(bench.slaveSerial, tr("нет"))),
                              cell(bench.simulated ? tr("имитатор крейта") : QString())});
    return QStringLiteral("<h2>%1</h2>\n").arg(tr("Испытательная установка")) + table(rows, header);
}

// The sensor coefficients in one table across the page; the settings section after the first
// page gives each output and divider.
QString coefficientsSection(const ProjectSettings& settings)
{
    // Header and values grow in the same loop, one cell of each per signal, so a coefficient stays
    // under its own name.
    QStringList header;
    QStringList values;
    for (OutputSignal signal : kReportOrder) {
        const bool voltage = isVoltage(signal);
        header << headerCell(label(signal) + QStringLiteral(", ") + (voltage ? tr("мВ/кВ") : tr("В/кА")));
        // Scaled as in settingsSection(), with the unit moved to the header to keep the cells
        // narrow.
        values << cell(number(voltage ? double(settings.coefficient(signal)) * 1000.0 : double(settings.coefficient(signal))));
    }
    const auto sensor = [](SensorGroup group, qint32 code) { return tr(sensorTypeText(group, code)); };
    const QString sensors = tr("Датчики: тока — %1; напряжения — %2; тока нулевой последовательности — %3.")
                                .arg(sensor(SensorGroup::PhaseCurrent, settings.sensorTypePhaseCurrent),
                                     sensor(SensorGroup::PhaseVoltage, settings.sensorTypePhaseVoltage),
                                     sensor(SensorGroup::NullCurrent, settings.sensorTypeNullCurrent));
    return QStringLiteral("<h2>%1</h2>\n").arg(tr("Коэффициенты преобразования датчиков")) + table(row(values), row(header))
           + QStringLiteral("<p>%1</p>\n").arg(sensors);
}

QString conclusionAttributes(ReportConclusion::Overall overall)
{
    // A conclusion without an assessment gets no colour, so it cannot be taken for a pass.
    switch (overall) {
    case ReportConclusion::Overall::Passed: return verdictAttributes(StepVerdict::Outcome::Pass);
    case ReportConclusion::Overall::Failed: return verdictAttributes(StepVerdict::Outcome::Fail);
    case ReportConclusion::Overall::NotAssessed: break;
    }
    return QString();
}

// The conclusion, who tested and when, and the lines to sign.
QString conclusionSection(const Project& project, const QDate& date)
{
    // The text and the colour come from the same conclusion object, so the wording and the
    // background cannot disagree.
    const ReportConclusion conclusion = ReportConclusion::of(project);
    // A missing test object and a name made of spaces both end as an empty string, and then a
    // blank line is printed to be filled in by hand.
    const QString operatorName = project.testObject ? project.testObject->operatorName.trimmed() : QString();
    const QString blank = QStringLiteral("____________________");
    QString text = QStringLiteral("<h2>%1</h2>\n").arg(tr("Заключение"));
    text += table(row({cell(plain(conclusion.text(project)), conclusionAttributes(conclusion.overall))}), QString());
    QString rows;
    // The date of the tests is filled in for the person who ran them, while the second row leaves
    // name, signature and date open for whoever checks the report.
    rows += row({cell(tr("Испытания провёл")), cell(operatorName.isEmpty() ? blank : plain(operatorName)),
                 cell(tr("подпись %1").arg(blank)), cell(tr("дата %1").arg(date.toString(QStringLiteral("dd.MM.yyyy"))))});
    rows += row({cell(tr("Проверил")), cell(blank), cell(tr("подпись %1").arg(blank)), cell(tr("дата %1").arg(blank))});
    return text + QStringLiteral("<h3>%1</h3>\n").arg(tr("Подписи")) + table(rows, QString());
}

// A step that ends on the contact lasts until its expected change and its delay, at most its
// duration.
QString durationText(const ManualStep& step)
{
    // The limit is the step's timeout. With a timeout of 5 s and a delay of 0.1 s, a step that
    // ends on the contact reads "до БК + 0.100, не более 5", and one that does not reads just "5".
    const QString limit = number(double(step.timeout));
    if (!step.endsOnContact())
        return limit;
    if (step.triggerDelay > 0.0)
        return tr("до БК + %1, не более %2").arg(seconds(step.triggerDelay), limit);
    return tr("до БК, не более %1").arg(limit);
}

// A row for a step's RMS values and its parameters, one for its phases, one per harmonic: rows
// of a single line, so that a page ends between rows and never inside one.
QString stepsTable(const Test& test)
{
    // The number, the ten signals and the three parameters make fourteen columns. The rows built
    // below must come to the same count, which is why some end in empty cells.
    QStringList header{headerCell(tr("№"))};
    for (OutputSignal signal : kReportOrder)
        header << headerCell(label(signal) + QStringLiteral(", ") + (isVoltage(signal) ? tr("кВ") : tr("А")));
    header << headerCell(tr("F, Гц")) << headerCell(tr("Изменение")) << headerCell(tr("Длит., с"));

    QString rows;
    for (quint16 i = 0; i < test.stepCount(); ++i) {
        const ManualStep& step = *test.step(i);
        QStringList values{cell(QString::number(i + 1))};
        // The first cell of the phase row has no number of its own, so it carries the mark of a
        // step that is not used. Such steps are still listed, which keeps the numbers equal to
        // their places in the test.
        QStringList phases{cell(step.used ? QString() : tr("не исп."))};
        for (OutputSignal signal : kReportOrder) {
            values << cell(rmsText(signal, step.rms(signal)));
            phases << cell(QString::number(step.phase(signal)) + QStringLiteral("°"));
        }
        values << cell(number(double(step.frequency))) << cell(step.isInterpolated ? tr("Плавное") : tr("Ступенчатое"))
               << cell(durationText(step));
        // Fills the frequency, change and duration columns, whose values stand on the row above.
        phases << cell(QString()) << cell(QString()) << cell(QString());
        rows += row(values) + row(phases);
        // The stored count is held to the size of the array, so a count that is negative or too
        // large cannot lead to reading outside it.
        for (int k = 0; k < std::clamp(step.harmonicsCount, 0, kMaxHarmonics); ++k) {
            const Harmonic& harmonic = step.harmonics[k];
            QStringList harmonicCells{cell(tr("гарм. %1").arg(harmonic.h))};
            for (OutputSignal signal : kReportOrder)
                harmonicCells << cell(rmsText(signal, harmonic.rms(signal)));
            // The frequency column shows the harmonic's own frequency: the third harmonic of a 50
            // Hz step gives 150. Change and duration belong to the whole step and stay empty.
            harmonicCells << cell(number(double(harmonic.h) * double(step.frequency))) << cell(QString()) << cell(QString());
            rows += row(harmonicCells);
        }
    }
    return table(rows, row(header), QStringLiteral("steps"));
}

QString recordTime(const BlockState& record)
{
    // To the millisecond, the same form as the expected time, so that the two can be compared by
    // eye.
    return seconds(record.seconds());
}

QString recordState(const BlockState& record)
{
    // The same words as expectedText() uses for a trip and a reset, so the expected and the
    // recorded state read alike.
    return record.state ? tr("Откл") : tr("Вкл");
}

// A template because a ManualStep and a ComtradeSignal both carry these assessment fields and are
// worded alike; toleranceText() is shared in the same way.
template <typename Assessed>
QString expectedText(const Assessed& step)
{
    switch (step.expectedChange) {
    case ExpectedChange::Trip: return tr("Откл");
    case ExpectedChange::Reset: return tr("Вкл");
    case ExpectedChange::NoChange: return tr("нет изменения");
    case ExpectedChange::Unassessed: break;
    }
    return tr("без оценки");
}

template <typename Assessed>
QString toleranceText(const Assessed& step)
{
    // Tolerances of 0.05 s both ways and 5 percent read "−0.050 / +0.050 с или 5 %". The part with
    // the percentage is left out when it is zero.
    QString text = QStringLiteral("−%1 / +%2 %3").arg(seconds(step.toleranceMinus), seconds(step.tolerancePlus), tr("с"));
    if (step.tolerancePercent > 0.0)
        text += tr(" или %1 %").arg(number(step.tolerancePercent));
    return text;
}

// The verdict as the report words it; "нет оценки" for an expected change without one.
QString outcomeText(const StepVerdict& verdict, ExpectedChange expected)
{
    // The verdict's own text is escaped here, so the callers put the result into a cell as it is.
    if (verdict.hasVerdict())
        return StepVerdict::outcomeText(verdict.outcome) + QLatin1Char(' ') + verdict.text().toHtmlEscaped();
    // A step that expects something but has no verdict says so, while one that expects nothing
    // stays blank, since expectedText() already reads "без оценки" for it.
    return expected != ExpectedChange::Unassessed ? tr("нет оценки") : QString();
}

// One row per contact record, the step's assessment on the row of its first record: rows of a
// single line, as in the steps table.
QString resultsTable(const Test& test)
{
    const QString header = row({headerCell(tr("№")), headerCell(tr("Время (с)")), headerCell(tr("БК")),
                                headerCell(tr("Ожидаемое изменение")), headerCell(tr("Уставка, с")),
                                headerCell(tr("Допуск")), headerCell(tr("Оценка"))});
    QString rows;
    for (quint16 i = 0; i < test.stepCount(); ++i) {
        const ManualStep& step = *test.step(i);
        // Judged from the whole test and the index, not from the step alone, since an interruption
        // is marked on the test.
        const StepVerdict verdict = StepVerdict::of(test, i);
        // A time and a tolerance have a meaning only where a change is expected. For "нет
        // изменения" and for steps without an assessment both cells stay empty.
        const bool timed = step.expectedChange == ExpectedChange::Trip || step.expectedChange == ExpectedChange::Reset;
        const QString outcome = outcomeText(verdict, step.expectedChange);
        // Limited to the array's size before any record is read, and used for both the first row
        // and the loop after it.
        const int count = std::clamp(step.blockStatesCount, 0, kMaxBlockStates);
        // This row is written even when the step has no records: time and contact stay empty, but
        // the expectation and the verdict still show.
        rows += row({cell(QString::number(i + 1)), cell(count > 0 ? recordTime(step.blockStates[0]) : QString()),
                     cell(count > 0 ? recordState(step.blockStates[0]) : QString()), cell(expectedText(step)),
                     cell(timed ? seconds(step.expectedTime) : QString()), cell(timed ? toleranceText(step) : QString()),
                     cell(outcome, verdictAttributes(verdict.outcome))});
        // Starts at 1 because record 0 already stands on the row with the assessment. A step with
        // three records thus takes three rows, and the last two leave the other columns empty.
        for (int k = 1; k < count; ++k) {
            rows += row({cell(QString()), cell(recordTime(step.blockStates[k])), cell(recordState(step.blockStates[k])),
                         cell(QString()), cell(QString()), cell(QString()), cell(QString())});
        }
        // How a step that ends on the contact ended, below its records as a record of its own.
        const StepEnd end = StepEnd::of(test, i);
        // A step whose end is not known gets no extra row.
        if (end.known()) {
            rows += row({cell(QString()), cell(end.secondsText()), cell(tr("конец %1").arg(end.text())), cell(QString()),
                         cell(QString()), cell(QString()), cell(QString())});
        }
    }
    return table(rows, header);
}

// A recording that expects a change is assessed as a step is, from the recording's start.
QString recordingAssessment(const Test& test, const ComtradeSignal& signal)
{
    // Without an expectation the whole section is left out, heading included.
    if (signal.expectedChange == ExpectedChange::Unassessed)
        return QString();
    // A recording has no steps of its own, so its verdict is asked for under index 0.
    const StepVerdict verdict = StepVerdict::of(test, 0);
    const bool timed = signal.expectedChange == ExpectedChange::Trip || signal.expectedChange == ExpectedChange::Reset;
    const QString header = row({headerCell(tr("Ожидаемое изменение")), headerCell(tr("Уставка, с")),
                                headerCell(tr("Допуск")), headerCell(tr("Оценка"))});
    // The cells follow the rules of resultsTable(): time and tolerance for a trip or a reset, and
    // the outcome with its colour.
    const QString rows = row({cell(expectedText(signal)), cell(timed ? seconds(signal.expectedTime) : QString()),
                              cell(timed ? toleranceText(signal) : QString()),
                              cell(outcomeText(verdict, signal.expectedChange), verdictAttributes(verdict.outcome))});
    return QStringLiteral("<h3>%1</h3>\n").arg(tr("Оценка")) + table(rows, header);
}

QString comtradeSection(const Test& test, const ComtradeSignal& signal)
{
    QString rows;
    rows += row({cell(tr("Файл")), cell(escaped(signal.fileName))});
    for (OutputSignal output : kReportOrder) {
        const QByteArray& channel = signal.channel(output);
        // All ten signals are listed, so one with no channel assigned shows as "нет" rather than
        // being missed.
        rows += row({cell(tr("Канал для %1").arg(label(output))), cell(channel.isEmpty() ? tr("нет") : escaped(channel))});
    }
    QString results;
    // Held to the array's size, as for the records of a step. Without records the table below
    // keeps just its header.
    for (int k = 0; k < std::clamp(signal.blockStatesCount, 0, kMaxBlockStates); ++k)
        results += row({cell(recordTime(signal.blockStates[k])), cell(recordState(signal.blockStates[k]))});
    return table(rows, QString()) + QStringLiteral("<h3>%1</h3>\n").arg(tr("Результаты"))
           + table(results, row({headerCell(tr("Время (с)")), headerCell(tr("БК"))})) + recordingAssessment(test, signal);
}

QString optionalValue(const std::optional<double>& value, const QString& unit)
{
    // What decides is whether a value is there, not its size: a found value of 0 prints as "0"
    // with its unit, and an absent one as "не найдено".
    return value ? QStringLiteral("%1 %2").arg(QString::number(*value, 'g', 6), unit) : tr("не найдено");
}

// A pickup search: what it ramped and how, what it expected, what it found with the records of
// the levels that tripped and reset.
QString searchSection(const PickupSearch& search)
{
    // One unit serves every level in this section. Voltages stay in volts here, unlike in the
    // steps table, where they are shown in kilovolts.
    const QString unit = search.rampsCurrent() ? tr("А") : tr("В");
    QStringList names;
    for (OutputSignal signal : search.ramped)
        names << label(signal);
    const auto number = [](double value) { return QString::number(value, 'g', 6); };
    QString rows;
    rows += row({cell(tr("Сигналы")), cell(names.join(QLatin1String(" + ")))});
    // The unit is one argument used in two places. A search from 1 to 10 A in steps of 0.5 A held
    // for 0.2 s reads "от 1 до 10 А, шаг 0.5 А, по 0.2 с".
    rows += row({cell(tr("Ступени")), cell(tr("от %1 до %2 %3, шаг %4 %3, по %5 с")
                                              .arg(number(search.start), number(search.end), unit,
                                                   number(search.stepSize), number(search.holdSeconds)))});
    if (search.pulse)
        rows += row({cell(tr("Импульсы")), cell(tr("из предаварийного режима %1 %2, %3 с")
                                                    .arg(number(search.prefaultValue), unit, number(search.prefaultSeconds)))});
    // In the pattern, "%%4" is a literal percent sign followed by the fourth argument. An expected
    // 5 A with 3 percent gives "5 А ± 3 %", and a stage name, escaped here, is added in brackets
    // after it. An expected pickup of zero or less means there is none to show.
    if (search.expectedPickup > 0.0)
        rows += row({cell(tr("Уставка")), cell(tr("%1 %2 ± %3 %%4")
                                                   .arg(number(search.expectedPickup), unit,
                                                        number(search.pickupTolerancePercent),
                                                        search.stageName.isEmpty() ? QString()
                                                            : tr(" (ступень %1)").arg(search.stageName.toHtmlEscaped())))});
    // Shown only when the search looks for the drop-off as well, since without it there is no
    // ratio to hold against the expectation.
    if (search.findDropOff && search.expectedResetRatio > 0.0)
        rows += row({cell(tr("Коэффициент возврата")), cell(tr("%1 ± %2 %").arg(number(search.expectedResetRatio),
                                                                                  number(search.resetRatioTolerancePercent)))});
    const SearchResults& found = search.results;
    const SearchVerdict verdict = SearchVerdict::of(search);
    QString results;
    // The pickup row is always there, so a search that found nothing still says so.
    results += row({cell(tr("Срабатывание")), cell(optionalValue(found.pickup, unit))});
    if (search.findDropOff) {
        results += row({cell(tr("Возврат")), cell(optionalValue(found.dropOff, unit))});
        // The ratio is taken from the verdict, not divided again here, so the report shows the
        // figure that was judged.
        results += row({cell(tr("Коэффициент возврата")),
                        cell(verdict.resetRatio ? QString::number(*verdict.resetRatio, 'f', 3) : tr("не найден"))});
    }
    if (!verdict.reason.isEmpty())
        results += row({cell(tr("Причина")), cell(verdict.reason.toHtmlEscaped())});
    QString records;
    // Appends to the rows declared above, once for each direction of the search, so the pickup
    // records come before the drop-off ones. The first column tells them apart.
    const auto addRecords = [&](const QVector<BlockState>& states, const QString& what) {
        for (const BlockState& record : states)
            records += row({cell(what), cell(recordTime(record)), cell(recordState(record))});
    };
    addRecords(found.pickupRecords, tr("срабатывание"));
    addRecords(found.dropOffRecords, tr("возврат"));
    QString text = table(rows, QString()) + QStringLiteral("<h3>%1</h3>\n").arg(tr("Результаты")) + table(results, QString());
    // A search without contact records gets no table of them, rather than a header alone.
    if (!records.isEmpty())
        text += table(records, row({headerCell(tr("Ступень")), headerCell(tr("Время (с)")), headerCell(tr("БК"))}));
    return text;
}

// A time characteristic: the stage it judges by, then each point's current, multiple, measured
// and expected times, deviation, band and verdict.
QString timeSection(const TimeCharacteristic& timed)
{
    const auto number = [](double value) { return QString::number(value, 'g', 6); };
    QStringList names;
    for (OutputSignal signal : timed.faulted)
        names << label(signal);
    const ProtectionStage& stage = timed.stage;
    QString rows;
    rows += row({cell(tr("Ступень")), cell(stage.name.toHtmlEscaped())});
    // An inverse stage is described by its curve and time multiplier, any other by its fixed time,
    // with the same test as in stageTiming().
    rows += row({cell(tr("Характеристика")), cell(stage.inverse() ? tr("%1, TMS %2").arg(tr(timeCurveInfo(stage.curve).label), number(stage.tms))
                                                                  : tr("независимая, %1 с").arg(number(stage.timeSeconds)))});
    rows += row({cell(tr("Уставка")), cell(tr("%1 А").arg(number(stage.pickup)))});
    rows += row({cell(tr("Допуск по времени")), cell(tr("%1 %, не менее %2 мс").arg(number(stage.tolerance.timePercent),
                                                                                    number(stage.tolerance.timeMinimumMs)))});
    rows += row({cell(tr("Ток повреждения")), cell(names.join(QLatin1String(" + ")))});
    QString points;
    for (int point = 0; point < timed.pointCount(); ++point) {
        // Null when the point has no result. That is kept apart from a point that was played but
        // never operated: the first leaves the measured time empty, the second prints "нет
        // срабатывания".
        const TimePointResult* played = timed.result(point);
        const std::optional<double> measured = played ? played->operateSeconds() : std::nullopt;
        const TimePointVerdict verdict = TimePointVerdict::of(timed, point);
        const std::optional<double> expected = timed.expectedSeconds(point);
        // An outcome that is neither a pass nor a fail is worded as having no result.
        const QString outcome = verdict.outcome == TimePointVerdict::Outcome::Pass ? tr("пройдена")
                                : verdict.outcome == TimePointVerdict::Outcome::Fail ? tr("не пройдена")
                                                                                     : tr("нет результата");
        // Eight cells, as in the header below. Expected time and deviation stay empty when they
        // could not be worked out, and the band is shown only with a verdict. Times have four
        // decimals because the deviation beside them is in tenths of a millisecond: 0.0001 s is
        // 0.1 ms.
        points += row({cell(QString::number(point + 1)), cell(number(timed.current(point))), cell(number(timed.multiple(point))),
                       cell(measured ? QString::number(*measured, 'f', 4) : played ? tr("нет срабатывания") : QString()),
                       cell(expected ? QString::number(*expected, 'f', 4) : QString()),
                       cell(verdict.deviationMs ? QString::number(*verdict.deviationMs, 'f', 1) : QString()),
                       cell(verdict.outcome != TimePointVerdict::Outcome::None ? QString::number(verdict.bandMs, 'f', 1) : QString()),
                       cell(outcome)});
    }
    return table(rows, QString()) + QStringLiteral("<h3>%1</h3>\n").arg(tr("Точки"))
        + table(points, row({headerCell(tr("№")), headerCell(tr("Ток (А)")), headerCell(tr("Кратность")),
                             headerCell(tr("Время (с)")), headerCell(tr("Ожидаемое (с)")), headerCell(tr("Отклонение (мс)")),
                             headerCell(tr("Допуск (мс)")), headerCell(tr("Оценка"))}));
}

QString testSection(const Test& test, std::size_t index)
{
    // The number goes in first and the name last, so a "%2" inside a test's name is not taken for
    // a place to fill. The style puts each test on a new page.
    QString text = QStringLiteral("<h2 style=\"page-break-before: always\">%1</h2>\n")
                       .arg(tr("Тест %1. %2").arg(index + 1).arg(escaped(test.name)));
    text += QStringLiteral("<p>%1: %2</p>\n").arg(tr("Режим"), modeText(test));
    // Manual tests are picked by their type, the others by which kind of data the test returns. A
    // test with none of them gets just its mode and the closing lines.
    if (test.type() == TestType::Manual) {
        text += QStringLiteral("<h3>%1</h3>\n").arg(tr("Воздействия")) + stepsTable(test);
        text += QStringLiteral("<h3>%1</h3>\n").arg(tr("Результаты и оценка")) + resultsTable(test);
    } else if (const PickupSearch* search = test.search()) {
        text += searchSection(*search);
    } else if (const TimeCharacteristic* timed = test.timeCharacteristic()) {
        text += timeSection(*timed);
    } else if (const ComtradeSignal* signal = test.comtrade()) {
        text += comtradeSection(test, *signal);
    }
    // An interruption is mentioned only when there are results it could affect. Searches and time
    // characteristics lose their assessment as a whole; for other tests the step is named, counted
    // from 1, so a stored 2 reads as step 3, matching the number in the tables.
    if (test.interrupted && test.hasAnyResult()) {
        text += QStringLiteral("<p>%1</p>\n").arg(test.search() || test.timeCharacteristic() ? tr("Испытание прервано; его оценка не выносится.")
                                                                 : tr("Испытание прервано в воздействии %1; оценки с него не выносятся.")
                                                                       .arg(test.interruptedStep + 1));
    }
    const TestVerdict verdict = TestVerdict::of(test);
    // These tests are judged as a whole, so the counts of steps are left out and just the result
    // is given.
    if (test.search() || test.timeCharacteristic())
        return text + QStringLiteral("<p>%1</p>\n").arg(tr("Результат: <b>%1</b>.").arg(verdict.text()));
    // The counts are filled in first and the verdict's text last, so nothing inside that text is
    // taken for a place to fill.
    text += QStringLiteral("<p>%1</p>\n")
                .arg(tr("Пройдено воздействий: %1; не пройдено: %2; не оценено: %3. Результат: <b>%4</b>.")
                         .arg(verdict.passed)
                         .arg(verdict.failed)
                         .arg(verdict.notAssessed)
                         .arg(verdict.text()));
    return text;
}

} // namespace

namespace ProtocolReport {

// The result is plain text: the name is not escaped, unlike in html(), so it must not be put into
// markup as it is.
QString pageHeader(const Project& project, const Context& context)
{
    return tr("Протокол испытаний — %1 — %2")
        .arg(QString::fromUtf8(project.name), context.madeAt.toString(QStringLiteral("dd.MM.yyyy HH:mm")));
}

QString html(const Project& project, const Context& context)
{
    const QString title = tr("Протокол испытаний");
    QString body = QStringLiteral("<h1>%1</h1>\n").arg(title);
    QString rows;
    rows += row({cell(tr("Проект")), cell(escaped(project.name))});
    rows += row({cell(tr("Файл проекта")),
                 cell(context.projectFile.isEmpty() ? tr("не сохранён") : context.projectFile.toHtmlEscaped())});
    // Given to the second, while pageHeader() stops at the minute.
    rows += row({cell(tr("Дата и время")), cell(context.madeAt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")))});
    rows += row({cell(tr("Стенд")), cell(context.bench.text().toHtmlEscaped())});
    // The date entered for the test object wins if it is valid; otherwise the day the report was
    // made stands in. The same date goes to the signatures, so the two places agree.
    const QDate testDate =
        project.testObject && project.testObject->testDate.isValid() ? project.testObject->testDate : context.madeAt.date();
    rows += row({cell(tr("Дата испытаний")), cell(testDate.toString(QStringLiteral("dd.MM.yyyy")))});
    body += table(rows, QString());
    // The first page is the one to hand over: the relay, its settings, the sensors, the test
    // set, the conclusion and the signatures.
    if (project.testObject)
        body += testObjectSection(*project.testObject);
    // Stands outside the condition above: without a test object the relay's section is left out,
    // and the rest of the page is still made.
    body += coefficientsSection(project.settings);
    body += testSetSection(context.bench);
    body += conclusionSection(project, testDate);
    // An empty block whose only purpose is the page break, so the settings start on the second
    // part of the report and not below the signatures.
    body += QStringLiteral("<div style=\"page-break-before: always\"></div>\n");
    body += settingsSection(project.settings);
    // Comes before the tests and lists them in the same order, so it serves as their index.
    body += summarySection(project);
    for (std::size_t i = 0; i < project.tests.size(); ++i)
        body += testSection(project.tests[i], i);

    // Title, name and body are filled in by one arg() call. With chained calls the text of the
    // body would be searched for places to fill, and a "%1" typed into a name or a note would be
    // replaced.
    return QStringLiteral("<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n<title>%1 — %2</title>\n"
                          "<style>body { font-family: 'DejaVu Sans', sans-serif; font-size: 8pt; }"
                          " th { background-color: #eeeeee; } td, th { text-align: center; }"
                          // Fourteen columns of steps across A4 take a smaller size.
                          " table.steps td, table.steps th { font-size: 6.5pt; }</style>\n"
                          "</head>\n<body>\n%3</body>\n</html>\n")
        .arg(title, escaped(project.name), body);
}

} // namespace ProtocolReport
