#include "comtrade/comtradeanalogchannel.h"
#include "comtrade/comtradedigitalchannel.h"
#include "comtrade/comtraderecord.h"
#include "comtrade/comtraderecording.h"
#include "comtrade/lagrange.h"
#include "tools/clicommand.h"
#include "tools/terminaltext.h"
#include "tools/warningcollector.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTextStream>

namespace {

const char kUsage[] = "comtrade FILE.cfg [--json]  what a COMTRADE configuration holds and whether a test can play it";

// The output frequency the engine asks the modules for.
constexpr double kOutputFrequency = 48000.0;
constexpr int kResampleOrder = 4;

QString number(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

const char* formatName(ComtradeRecord::Format format)
{
    switch (format) {
    case ComtradeRecord::ASCII: return "ASCII";
    case ComtradeRecord::BINARY: return "BINARY";
    case ComtradeRecord::Unknown: break;
    }
    return "";
}

const char* scalingName(qint32 scaling)
{
    return scaling == ComtradeAnalogChannel::Secondary ? "S" : "P";
}

struct Verdict {
    bool playable = false;
    QString text;
    QStringList notes; // why, where the message alone does not say it
};

// The checks of a test run before it plays, in its order, and what resampling any channel at
// the modules' rate would refuse.
Verdict judge(const ComtradeRecording& recording)
{
    Verdict verdict;
    if (recording.status() != ComtradeRecording::Status::Ok) {
        verdict.text = ComtradeRecording::message(recording.status(), false);
        return verdict;
    }
    const ComtradeRecord& record = *recording.record();
    for (int i = 0; i < record.analogCount(); ++i) {
        std::vector<double> values;
        if (!recording.data().analogValues(i, &values)) {
            verdict.notes << QStringLiteral("analog channel %1 (%2) is missing from a data line")
                                 .arg(record.analogChannel(i)->index())
                                 .arg(record.analogChannel(i)->name());
        }
    }
    if (!verdict.notes.isEmpty()) {
        verdict.text = ComtradeRecording::message(ComtradeRecording::Status::DataDamaged, false);
        return verdict;
    }
    const qint64 samples = recording.data().sampleCount();
    const qint64 factor = ComtradeRecording::outputFactor(kOutputFrequency, record.sampleRate(0));
    if (factor == 0) {
        verdict.text = ComtradeRecording::message(ComtradeRecording::Status::InvalidRate, false);
        return verdict;
    }
    // Resampling refuses a recording by its sample count alone, so a stand-in of at most
    // `order` samples, to be stretched or copied as the recording would be, gives its answer.
    const size_t n = static_cast<size_t>(qMin<qint64>(samples, kResampleOrder));
    std::vector<double> input(n);
    std::vector<double> output(factor > 1 ? n + 1 : n);
    const QString resampleError = resample(input, output, kResampleOrder);
    if (!resampleError.isEmpty()) {
        verdict.text = resampleError;
        return verdict;
    }
    verdict.playable = true;
    verdict.text = QStringLiteral("playable");
    return verdict;
}

QJsonObject toJson(const ComtradeRecord& record)
{
    QJsonArray analog;
    for (const ComtradeAnalogChannel* c : record.analogChannels()) {
        analog.append(QJsonObject{
            {"index", c->index()}, {"name", c->name()}, {"phase", c->phase()},
            {"circuit", c->circuit()}, {"unit", c->unit()}, {"multiplier", c->multiplier()},
            {"offset", c->offset()}, {"skew", c->skew()}, {"minValue", c->minValue()},
            {"maxValue", c->maxValue()}, {"primary", c->primary()}, {"secondary", c->secondary()},
            {"scaling", c->scaling()}});
    }
    QJsonArray digital;
    for (const ComtradeDigitalChannel* c : record.digitalChannels()) {
        digital.append(QJsonObject{{"index", c->index()}, {"name", c->name()}, {"phase", c->phase()},
                                   {"circuit", c->circuit()}, {"normalState", c->normalState()}});
    }
    QJsonArray rates;
    for (double rate : record.sampleRates())
        rates.append(rate);
    QJsonArray lastSamples;
    for (qint32 last : record.lastSamples())
        lastSamples.append(last);
    return QJsonObject{
        {"stationName", record.stationName()},
        {"recordingDeviceId", record.recordingDeviceId()},
        {"revisionYear", record.revisionYear()},
        {"analogChannels", analog},
        {"digitalChannels", digital},
        {"lineFrequency", record.lineFrequency()},
        {"sampleRates", rates},
        {"lastSamples", lastSamples},
        {"triggerOffsetMs", record.triggerOffsetMs()},
        {"format", QLatin1String(formatName(record.format()))},
        {"timeMultiplier", record.timeMultiplier()},
    };
}

void printRecord(const ComtradeRecord& record, QTextStream& out)
{
    out << "Station: " << terminalText(record.stationName()) << "\n"
        << "Recording device: " << terminalText(record.recordingDeviceId()) << "\n"
        << "Revision year: " << record.revisionYear() << "\n"
        << "Analog channels: " << record.analogCount() << "\n";
    for (const ComtradeAnalogChannel* c : record.analogChannels()) {
        out << "  " << c->index() << " | name \"" << terminalText(c->name()) << "\" | phase \""
            << terminalText(c->phase()) << "\" | circuit \"" << terminalText(c->circuit()) << "\" | unit \""
            << terminalText(c->unit()) << "\" | multiplier "
            << number(c->multiplier()) << " | offset " << number(c->offset()) << " | min "
            << c->minValue() << " | max " << c->maxValue() << " | primary " << number(c->primary())
            << " | secondary " << number(c->secondary()) << " | scaling " << scalingName(c->scaling())
            << "\n";
    }
    out << "Digital channels: " << record.digitalCount() << "\n";
    for (const ComtradeDigitalChannel* c : record.digitalChannels()) {
        out << "  " << c->index() << " | name \"" << terminalText(c->name()) << "\" | phase \""
            << terminalText(c->phase()) << "\" | circuit \"" << terminalText(c->circuit()) << "\" | normal state "
            << int(c->normalState())
            << "\n";
    }
    out << "Line frequency: " << record.lineFrequency() << " Hz\n"
        << "Sample rates: " << record.ratesCount() << "\n";
    for (int i = 0; i < record.ratesCount(); ++i)
        out << "  " << number(record.sampleRate(i)) << " Hz, last sample " << record.lastSample(i) << "\n";
    out << "Trigger offset: " << number(record.triggerOffsetMs()) << " ms\n"
        << "Format: " << formatName(record.format()) << "\n"
        << "Time multiplier: " << number(record.timeMultiplier()) << "\n";
}

int runComtrade(const QStringList& args, QTextStream& out, QTextStream& err)
{
    QString path;
    bool json = false;
    for (const QString& arg : args) {
        if (arg == QLatin1String("--json")) {
            json = true;
        } else if (arg.startsWith(QLatin1Char('-')) && arg.size() > 1) {
            err << "relvex-cli comtrade: unknown option '" << arg << "'\n";
            return 2;
        } else if (path.isEmpty()) {
            path = arg;
        } else {
            err << "relvex-cli comtrade: unexpected argument '" << arg << "'\n";
            return 2;
        }
    }
    if (path.isEmpty()) {
        err << "relvex-cli comtrade: missing configuration file\nUsage: relvex-cli " << kUsage << "\n";
        return 2;
    }

    ComtradeRecording recording;
    QStringList warnings;
    {
        WarningCollector collector;
        recording.open(path);
        warnings = collector.warnings();
    }
    const Verdict verdict = judge(recording);
    const ComtradeRecord* record = recording.record();
    const bool dataChecked = record && recording.status() != ComtradeRecording::Status::DataNotFound;

    if (json) {
        QJsonObject root = record ? toJson(*record) : QJsonObject();
        root.insert(QStringLiteral("warnings"), QJsonArray::fromStringList(warnings));
        if (dataChecked)
            root.insert(QStringLiteral("dataFile"), recording.dataPath());
        root.insert(QStringLiteral("notes"), QJsonArray::fromStringList(verdict.notes));
        root.insert(QStringLiteral("playable"), verdict.playable);
        root.insert(QStringLiteral("verdict"), verdict.text);
        out << QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Indented));
    } else {
        out << "Configuration: " << terminalText(path) << "\n";
        if (record)
            printRecord(*record, out);
        for (const QString& warning : warnings)
            out << "Warning: " << terminalText(warning) << "\n";
        if (dataChecked)
            out << "Data file: " << terminalText(recording.dataPath()) << "\n";
        for (const QString& note : verdict.notes)
            out << "Note: " << terminalText(note) << "\n";
        out << "Verdict: " << verdict.text << "\n";
    }
    return verdict.playable ? 0 : 1;
}

} // namespace

RELVEX_CLI_COMMAND(comtrade, "comtrade", kUsage, runComtrade);
