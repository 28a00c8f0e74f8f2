#include "storage/csvexport.h"

#include "model/stepend.h"
#include "model/stepverdict.h"

#include <QTextCodec>
#include <QTextStream>

#include <algorithm>
#include <cmath>

namespace {

// Every line ends so, on every platform, and so do the records inside a result cell.
const QLatin1String kLineEnd("\r\n");

const OutputSignal kCurrents[] = {OutputSignal::CurrentA, OutputSignal::CurrentB,
                                  OutputSignal::CurrentC};
// Voltages are held in volts and written in kilovolts.
const OutputSignal kVoltages[] = {OutputSignal::VoltageA, OutputSignal::VoltageB,
                                  OutputSignal::VoltageC, OutputSignal::VoltageR,
                                  OutputSignal::VoltageS, OutputSignal::VoltageT};

// Numbers go through the text stream itself, so they read as it writes them by default: the
// C locale, integers plainly, floating point in the shorter of fixed or exponent form with six
// significant digits, a float widened to double first.
class CsvWriter {
public:
    explicit CsvWriter(QString& text) : mStream(&text, QIODevice::Append) {}

    void settings(const ProjectSettings& settings);
    void test(const Test& test);

private:
    void search(const PickupSearch& search, bool interrupted);
    void timeCharacteristic(const TimeCharacteristic& timed);
    void step(int number, const ManualStep& step, const StepVerdict& verdict, const StepEnd& end, bool interruptedHere);
    void endLine() { mStream << kLineEnd; }

    QTextStream mStream;
};

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// A spreadsheet takes a field that starts with a double quote as a quoted field running on to
// the next double quote, which would pull the rows below into the name. A name with a line
// break or a double quote is therefore quoted; any other name, commas included, is written
// as it stands.
QString nameField(const QByteArray& utf8)
{
    QString name = QString::fromUtf8(utf8);
    if (!name.contains(QLatin1Char('"')) && !name.contains(QLatin1Char('\r'))
        && !name.contains(QLatin1Char('\n')))
        return name;
    name.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// The two result cells of a step, one record per line inside each; empty without records.
void resultCells(const BlockState* records, int size, QString& times, QString& states)
{
    if (size <= 0)
        return;
    QStringList timeLines;
    QStringList stateLines;
    const int count = std::min(size, kMaxBlockStates);
    for (int i = 0; i < count; ++i) {
        const BlockState& record = records[i];
        timeLines << QString::number(record.seconds(), 'f', 3);
        stateLines << (record.state ? text("Откл") : text("Вкл"));
    }
    times = QLatin1Char('"') + timeLines.join(kLineEnd) + QLatin1Char('"');
    states = QLatin1Char('"') + stateLines.join(kLineEnd) + QLatin1Char('"');
}

void CsvWriter::settings(const ProjectSettings& settings)
{
    for (const OutputSignal signal : kCurrents) {
        mStream << text("Коэффициент преобразования фазного тока,")
                << outputSignalInfo(signal).tableLabel << ',' << settings.coefficient(signal)
                << text(",В/кА");
        endLine();
    }
    for (const OutputSignal signal : kVoltages) {
        mStream << text("Коэффициент преобразования фазного напряжения,")
                << outputSignalInfo(signal).tableLabel << ','
                << settings.coefficient(signal) * 1000 << text(",мВ/кВ");
        endLine();
    }
    mStream << text("Коэффициент преобразования тока нулевой последовательности,")
            << outputSignalInfo(OutputSignal::CurrentNull).tableLabel << ','
            << settings.multNullCurrent << text(",В/кА");
    endLine();
    mStream << text("Тип датчика тока,")
            << text(sensorTypeText(SensorGroup::PhaseCurrent, settings.sensorTypePhaseCurrent));
    endLine();
    mStream << text("Тип датчика напряжения,")
            << text(sensorTypeText(SensorGroup::PhaseVoltage, settings.sensorTypePhaseVoltage));
    endLine();
    mStream << text("Тип датчика тока нулевой последовательности,")
            << text(sensorTypeText(SensorGroup::NullCurrent, settings.sensorTypeNullCurrent));
    endLine();
}

void CsvWriter::test(const Test& test)
{
    if (const PickupSearch* found = test.search()) {
        mStream << nameField(test.name);
        endLine();
        search(*found, test.interrupted);
        return;
    }
    if (const TimeCharacteristic* timed = test.timeCharacteristic()) {
        mStream << nameField(test.name);
        endLine();
        timeCharacteristic(*timed);
        return;
    }
    if (test.type() != TestType::Manual)
        return;
    mStream << nameField(test.name);
    endLine();
    for (quint16 i = 0; i < test.stepCount(); ++i)
        step(i + 1, *test.step(i), StepVerdict::of(test, i), StepEnd::of(test, i),
             test.interrupted && test.interruptedStep == i);
}

// The verdict of an assessed step and how far its change lay from the nominal time, to the
// microsecond; both empty without a verdict, the deviation also without a change to measure.
void verdictCells(const StepVerdict& verdict, QString& outcome, QString& deviation)
{
    if (!verdict.hasVerdict())
        return;
    outcome = verdict.outcome == StepVerdict::Outcome::Pass ? text("Пройден") : text("Не пройден");
    if (verdict.deviationMs) {
        const double rounded = std::round(*verdict.deviationMs * 1000.0) / 1000.0;
        deviation = QString::number(rounded == 0.0 ? 0.0 : rounded, 'g', 6);
    }
}

// A pickup search: one header row and one values row, in the primary unit of the ramped
// signals (amperes, volts), with the records of the levels that tripped and reset.
void CsvWriter::search(const PickupSearch& search, bool interrupted)
{
    mStream << text("Единица,Сигналы,Начальное значение,Конечное значение,Шаг,Время ступени (с),Импульсы,"
                    "Срабатывание,Возврат,Коэффициент возврата,Время (с),БК,Время возврата (с),БК возврата,"
                    "Оценка,Причина,Прерван");
    endLine();
    QStringList names;
    for (OutputSignal signal : search.ramped)
        names << QLatin1String(outputSignalInfo(signal).shortName);
    const SearchResults& found = search.results;
    const SearchVerdict verdict = SearchVerdict::of(search);
    QString pickupTimes;
    QString pickupStates;
    resultCells(found.pickupRecords.constData(), found.pickupRecords.size(), pickupTimes, pickupStates);
    QString dropOffTimes;
    QString dropOffStates;
    resultCells(found.dropOffRecords.constData(), found.dropOffRecords.size(), dropOffTimes, dropOffStates);
    mStream << (search.rampsCurrent() ? text("А") : text("В")) << ',' << names.join(QLatin1Char('+')) << ','
            << search.start << ',' << search.end << ',' << search.stepSize << ',' << search.holdSeconds << ','
            << (search.pulse ? text("Да") : text("Нет")) << ',';
    if (found.pickup)
        mStream << *found.pickup;
    mStream << ',';
    if (found.dropOff)
        mStream << *found.dropOff;
    mStream << ',';
    if (verdict.resetRatio)
        mStream << *verdict.resetRatio;
    mStream << ',' << pickupTimes << ',' << pickupStates << ',' << dropOffTimes << ',' << dropOffStates << ',';
    if (verdict.outcome != SearchVerdict::Outcome::None)
        mStream << (verdict.outcome == SearchVerdict::Outcome::Pass ? text("Пройден") : text("Не пройден"));
    mStream << ',';
    if (!verdict.reason.isEmpty())
        mStream << QLatin1Char('"') << QString(verdict.reason).replace(QLatin1String("\""), QLatin1String("\"\"")) << QLatin1Char('"');
    mStream << ',' << (interrupted ? text("Да") : QString());
    endLine();
}

// A time characteristic: the stage it judges by in a header and a values row, then a header and
// a row per point: the current played (primary A RMS), its multiple of the pickup, the measured
// and expected times, the deviation to the microsecond, the band and the verdict; a point not
// played has only its current and expected time, one that did not trip no time.
void CsvWriter::timeCharacteristic(const TimeCharacteristic& timed)
{
    QStringList names;
    for (OutputSignal signal : timed.faulted)
        names << QLatin1String(outputSignalInfo(signal).shortName);
    mStream << text("Ступень,Кривая,TMS,Уставка (А),Сигналы");
    endLine();
    mStream << nameField(timed.stage.name.toUtf8()) << ',' << QLatin1String(timeCurveInfo(timed.stage.curve).key) << ','
            << timed.stage.tms << ',' << timed.stage.pickup << ',' << names.join(QLatin1Char('+'));
    endLine();
    mStream << text("Точка,Ток (А),Кратность,Время (с),Ожидаемое время (с),Отклонение (мс),Допуск (мс),Оценка");
    endLine();
    for (int point = 0; point < timed.pointCount(); ++point) {
        const TimePointResult* played = timed.result(point);
        const TimePointVerdict verdict = TimePointVerdict::of(timed, point);
        mStream << point + 1 << ',' << timed.current(point) << ',' << timed.multiple(point) << ',';
        if (played && played->operateSeconds())
            mStream << *played->operateSeconds();
        mStream << ',';
        if (const std::optional<double> expected = timed.expectedSeconds(point))
            mStream << *expected;
        mStream << ',';
        if (verdict.deviationMs) {
            const double rounded = std::round(*verdict.deviationMs * 1000.0) / 1000.0;
            mStream << QString::number(rounded == 0.0 ? 0.0 : rounded, 'g', 6);
        }
        mStream << ',';
        if (verdict.outcome != TimePointVerdict::Outcome::None)
            mStream << verdict.bandMs;
        mStream << ',';
        if (verdict.outcome != TimePointVerdict::Outcome::None)
            mStream << (verdict.outcome == TimePointVerdict::Outcome::Pass ? text("Пройден") : text("Не пройден"));
        endLine();
    }
}

// The field "Прерван" of the header and values rows marks the step in which a stopped or failed
// run ended. A step that ends on the contact has two fields more at the end, how it ended and how
// long it played, so that every other field keeps its place and other steps look as they did.
void CsvWriter::step(int number, const ManualStep& step, const StepVerdict& verdict, const StepEnd& end,
                     bool interruptedHere)
{
    mStream << text("№,Ia,Ib,Ic,Ua+,Ub+,Uc+,Ua-,Ub-,Uc-,I0,F,Изменение параметров,"
                    "Количество гармоник,Условие перехода (с),Время (с),БК,Оценка,Отклонение (мс),Прерван");
    if (step.endsOnContact())
        mStream << text(",Конец шага,Длительность (с)");
    endLine();

    QString times;
    QString states;
    resultCells(step.blockStates, step.blockStatesCount, times, states);
    QString outcome;
    QString deviation;
    verdictCells(verdict, outcome, deviation);
    mStream << number << ',' << step.currentARms << ',' << step.currentBRms << ','
            << step.currentCRms;
    for (const OutputSignal signal : kVoltages)
        mStream << ',' << step.rms(signal) / 1000;
    mStream << ',' << step.currentNullRms << ',' << step.frequency << ','
            << (step.isInterpolated ? text("Плавное") : text("Ступенчатое")) << ','
            << step.harmonicsCount << ',' << step.timeout << ',' << times << ',' << states << ',' << outcome
            << ',' << deviation << ','
            << (interruptedHere ? text("Да") : QString());
    if (step.endsOnContact()) {
        mStream << ',' << end.text() << ',';
        if (end.known())
            mStream << end.playedSeconds;
    }
    endLine();

    mStream << text("°");
    for (const OutputSignal signal : kCurrents)
        mStream << ',' << step.phase(signal);
    for (const OutputSignal signal : kVoltages)
        mStream << ',' << step.phase(signal);
    mStream << ',' << step.currentNullPhase;
    endLine();

    const int harmonics = std::min(step.harmonicsCount, kMaxHarmonics);
    for (int k = 0; k < harmonics; ++k) {
        const Harmonic& harmonic = step.harmonics[k];
        mStream << 'H' << k + 2 << ',' << harmonic.currentARms << ',' << harmonic.currentBRms
                << ',' << harmonic.currentCRms;
        for (const OutputSignal signal : kVoltages)
            mStream << ',' << harmonic.rms(signal) / 1000;
        mStream << ',' << harmonic.currentNullRms << ',' << harmonic.h * step.frequency;
        endLine();
    }
}

} // namespace

namespace CsvExport {

QString dateLine(const QDateTime& when, const QLocale& locale)
{
    const QString longForm = locale.toString(when, QLocale::LongFormat);
    const int comma = longForm.lastIndexOf(QLatin1Char(','));
    if (comma < 0)
        return longForm;
    const int rest = comma + 1;
    return longForm.mid(rest < longForm.size() && longForm.at(rest) == QLatin1Char(' ') ? rest + 1 : rest);
}

QString proposedFileName(const QDate& date, const QByteArray& projectName)
{
    QString name = QString::fromUtf8(projectName);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.replace(QLatin1Char('\\'), QLatin1Char('_'));
    const QChar zero(QLatin1Char('0'));
    return QStringLiteral("%1%2%3-%4.csv")
        .arg(QStringLiteral("%1").arg(date.day(), 2, 10, zero),
             QStringLiteral("%1").arg(date.month(), 2, 10, zero),
             QStringLiteral("%1").arg(date.year() % 100, 2, 10, zero), name);
}

QByteArray encode(const Project& project, const QString& dateLine)
{
    QString text = dateLine + kLineEnd;
    {
        CsvWriter writer(text);
        writer.settings(project.settings);
        for (const Test& test : project.tests)
            writer.test(test);
    }
    // Named explicitly: the file is in this code page whatever the process's locale is.
    return QTextCodec::codecForName("Windows-1251")->fromUnicode(text);
}

RegularFile::WriteResult save(const Project& project, const QString& dateLine, const QString& fileName,
                              QString* reason)
{
    return RegularFile::write(fileName, encode(project, dateLine), reason);
}

} // namespace CsvExport
