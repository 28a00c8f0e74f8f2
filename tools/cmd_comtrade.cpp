/*
 * Reads one COMTRADE recording and reports what it holds, as text or as JSON, with a verdict on
 * whether a test could play it. runComtrade() parses the arguments, opens the recording as a
 * stream, collects warnings and oddities, and asks judge() for the verdict. With --values the
 * samples are read again and written as CSV before the report is printed. The text and JSON
 * helpers only format what the recording object gives them, so both forms rest on the same data.
 */
#include "comtrade/comtradeanalogchannel.h"
#include "comtrade/comtradedigitalchannel.h"
#include "comtrade/comtradeoddities.h"
#include "comtrade/comtraderecord.h"
#include "comtrade/comtraderecording.h"
#include "comtrade/shortestnumber.h"
#include "storage/regularfile.h"
#include "tools/clicommand.h"
#include "tools/terminaltext.h"
#include "tools/warningcollector.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

// Holds non-ASCII characters, so it has to be decoded as UTF-8 before it goes to a text stream.
const char kUsage[] = "comtrade FILE.cfg|FILE.cff [--json] [--values OUT.csv] [--encoding UTF-8|Windows-1251|GBK]\n"
                      "      what a COMTRADE recording holds and whether a test can play it; --values writes\n"
                      "      the time and every analog channel's values (a·x+b) of each sample, as read;\n"
                      "      --encoding reads the names in that code page instead of the guessed one";

// The output frequency the engine asks the modules for.
constexpr double kOutputFrequency = 48000.0;

// Gives the shortest text that reads back as the same double: 0.1 comes out as "0.1" and not with
// seventeen digits.
QString number(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// An unknown format gives an empty text, so the report shows the "Format:" label with nothing
// after it.
const char* formatName(ComtradeRecord::Format format)
{
    switch (format) {
    case ComtradeRecord::ASCII: return "ASCII";
    case ComtradeRecord::BINARY: return "BINARY";
    case ComtradeRecord::BINARY32: return "BINARY32";
    case ComtradeRecord::FLOAT32: return "FLOAT32";
    case ComtradeRecord::Unknown: break;
    }
    return "";
}

// Whatever is not Secondary counts as primary; toJson() therefore also gives the stored number
// beside the letter.
const char* scalingName(qint32 scaling)
{
    return scaling == ComtradeAnalogChannel::Secondary ? "S" : "P";
}

const char* timeBaseName(ComtradeTimeAxis::Source source)
{
    switch (source) {
    case ComtradeTimeAxis::Source::Rates: return "sample rates";
    case ComtradeTimeAxis::Source::Timestamps: return "time stamps";
    case ComtradeTimeAxis::Source::None: break;
    }
    return "";
}

// Starts as not playable, so a failed check in judge() only has to fill in the text and return.
struct Verdict {
    bool playable = false;
    QString text;
    QStringList notes; // why, where the message alone does not say it
};

// The checks of a test run before it plays, in its order.
Verdict judge(const ComtradeRecording& recording)
{
    Verdict verdict;
    // The first check that fails decides the verdict, so the order matters. This one must stay
    // first: the record is dereferenced further down without a null test, which relies on the Ok
    // status.
    if (recording.status() != ComtradeRecording::Status::Ok) {
        verdict.text = recording.message(false);
        verdict.notes << recording.detail();
        return verdict;
    }
    const ComtradeTimeAxis& axis = recording.timeAxis();
    if (axis.sampleCount() == 0) {
        verdict.text = QStringLiteral("COMTRADE: В записи нет отсчётов для воспроизведения");
        return verdict;
    }
    // The recording has samples, but its time axis yields not even one output sample at 48000 Hz.
    // The message is the one for an invalid rate, although the recording's own status is Ok.
    if (axis.outputCount(kOutputFrequency) == 0) {
        verdict.text = ComtradeRecording::message(ComtradeRecording::Status::InvalidRate, false);
        return verdict;
    }
    // With no analog channel there is nothing to select, so the message says that no channel is
    // selected and the note gives the actual reason.
    if (recording.record()->analogCount() == 0) {
        verdict.text = QStringLiteral("Не выбран ни один канал COMTRADE");
        verdict.notes << QStringLiteral("the recording has no analog channel");
        return verdict;
    }
    verdict.playable = true;
    verdict.text = QStringLiteral("playable");
    return verdict;
}

QJsonArray segmentsJson(const ComtradeRecording& recording)
{
    QJsonArray segments;
    // An axis built from time stamps has no stretches of constant rate. The empty array makes
    // printData() leave out its segment lines.
    if (recording.timeAxis().source() != ComtradeTimeAxis::Source::Rates)
        return segments;
    for (const ComtradeTimeAxis::Segment& s :
         ComtradeTimeAxis::segments(*recording.record(), recording.data().sampleCount())) {
        // Sample numbers are shown from 1, while s.first counts from 0. A segment with first 800,
        // count 400 and rate 4000 becomes samples 801 to 1200, lasting 0.1 seconds. The counts are
        // stored as doubles, which hold whole numbers exactly up to 2^53.
        segments.append(QJsonObject{{"rate", s.rate},
                                    {"firstSample", double(s.first + 1)},
                                    {"lastSample", double(s.first + s.count)},
                                    {"samples", double(s.count)},
                                    {"seconds", double(s.count) / s.rate}});
    }
    return segments;
}

// Covers the configuration only. It works without any sample data, so a recording whose data could
// not be read still gets this part; addDataJson() adds the rest to the same object.
QJsonObject toJson(const ComtradeRecord& record)
{
    QJsonArray analog;
    for (const ComtradeAnalogChannel* c : record.analogChannels()) {
        analog.append(QJsonObject{
            {"index", c->index()}, {"name", c->name()}, {"phase", c->phase()},
            {"circuit", c->circuit()}, {"unit", c->unit()}, {"multiplier", c->multiplier()},
            {"offset", c->offset()}, {"skew", c->skew()}, {"minValue", c->minValue()},
            {"maxValue", c->maxValue()}, {"primary", c->primary()}, {"secondary", c->secondary()},
            {"scaling", c->scaling()}, {"scalingName", QLatin1String(scalingName(c->scaling()))}});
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
        {"encoding", QLatin1String(ComtradeText::name(record.encoding()))},
        {"combined", record.isCombined()},
        {"analogChannels", analog},
        {"digitalChannels", digital},
        {"lineFrequency", record.lineFrequency()},
        {"nrates", record.nrates()},
        {"sampleRates", rates},
        {"lastSamples", lastSamples},
        {"triggerOffsetMs", record.triggerOffsetMs()},
        {"format", QLatin1String(formatName(record.format()))},
        {"timeMultiplier", record.timeMultiplier()},
        {"timeCode", record.timeCode()},
        {"timeQuality", record.timeQuality()},
    };
}

// Call it only when samples were read and the record exists, since the record is dereferenced
// unchecked. runComtrade() guards this with dataRead.
void addDataJson(const ComtradeRecording& recording, QJsonObject& root)
{
    const ComtradeData& data = recording.data();
    const ComtradeTimeAxis& axis = recording.timeAxis();
    // Goes in even when negative, whereas printData() leaves a negative count out.
    root.insert(QStringLiteral("statedSampleCount"), double(recording.record()->statedSampleCount()));
    root.insert(QStringLiteral("sampleCount"), data.sampleCount());
    // Without a time axis these three keys are absent, not zero or empty, so a reader of the JSON
    // has to test for them.
    if (axis.source() != ComtradeTimeAxis::Source::None) {
        root.insert(QStringLiteral("timeBase"), QLatin1String(timeBaseName(axis.source())));
        root.insert(QStringLiteral("segments"), segmentsJson(recording));
        root.insert(QStringLiteral("duration"), axis.duration());
    }
    QJsonArray missing;
    for (int i = 0; i < recording.record()->analogCount(); ++i) {
        // Lists only the channels with gaps. The index is the channel's own number from the
        // configuration, which need not equal its position i.
        if (data.missingCount(i) > 0)
            missing.append(QJsonObject{{"index", recording.record()->analogChannel(i)->index()},
                                       {"count", data.missingCount(i)}});
    }
    root.insert(QStringLiteral("missingValues"), missing);
}

// Texts taken from the recording go through terminalText() before they are printed; numbers and
// the fixed names do not need it. A new text field should follow the same way.
void printRecord(const ComtradeRecord& record, QTextStream& out)
{
    out << "Station: " << terminalText(record.stationName()) << "\n"
        << "Recording device: " << terminalText(record.recordingDeviceId()) << "\n"
        << "Revision year: " << record.revisionYear() << "\n"
        << "Encoding: " << ComtradeText::name(record.encoding()) << "\n";
    if (record.isCombined())
        out << "Single-file recording: yes\n";
    out << "Analog channels: " << record.analogCount() << "\n";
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
    // The number of rates held and the nrates value are printed side by side because they can
    // differ: in COMTRADE, nrates 0 is still followed by one rate line.
    out << "Line frequency: " << record.lineFrequency() << " Hz\n"
        << "Sample rates: " << record.ratesCount() << " (nrates " << record.nrates() << ")\n";
    for (int i = 0; i < record.ratesCount(); ++i)
        out << "  " << number(record.sampleRate(i)) << " Hz, last sample " << record.lastSample(i) << "\n";
    out << "Trigger offset: " << number(record.triggerOffsetMs()) << " ms\n"
        << "Format: " << formatName(record.format()) << "\n"
        << "Time multiplier: " << number(record.timeMultiplier()) << "\n";
    if (!record.timeCode().isEmpty())
        out << "Time code: " << terminalText(record.timeCode()) << "\n";
    if (!record.timeQuality().isEmpty())
        out << "Time quality: " << terminalText(record.timeQuality()) << "\n";
}

void printData(const ComtradeRecording& recording, QTextStream& out)
{
    const ComtradeData& data = recording.data();
    const ComtradeTimeAxis& axis = recording.timeAxis();
    out << "Samples: " << data.sampleCount();
    // A negative count means that the recording states none, so only the number of samples read is
    // shown.
    if (recording.record()->statedSampleCount() >= 0)
        out << " (stated " << recording.record()->statedSampleCount() << ")";
    out << "\n";
    // Ends the text here for untimed samples, so the missing values below are not listed either.
    // The JSON form does list them in this case.
    if (axis.source() == ComtradeTimeAxis::Source::None)
        return;
    out << "Time base: " << timeBaseName(axis.source()) << "\n";
    // Takes the segments from the JSON builder so that both forms of the report agree. The sample
    // numbers come back as doubles and are cast to whole numbers, which keeps large ones from
    // being printed with an exponent.
    const QJsonArray segments = segmentsJson(recording);
    if (!segments.isEmpty()) {
        out << "Segments: " << segments.size() << "\n";
        for (const QJsonValue& value : segments) {
            const QJsonObject s = value.toObject();
            out << "  " << number(s.value("rate").toDouble()) << " Hz, samples "
                << qint64(s.value("firstSample").toDouble()) << "-" << qint64(s.value("lastSample").toDouble())
                << ", " << number(s.value("seconds").toDouble()) << " s\n";
        }
    }
    out << "Duration: " << number(axis.duration()) << " s\n";
    for (int i = 0; i < recording.record()->analogCount(); ++i) {
        if (data.missingCount(i) > 0) {
            out << "Missing values: channel " << recording.record()->analogChannel(i)->index() << ": "
                << data.missingCount(i) << "\n";
        }
    }
}

QString csvField(const QString& text)
{
    // Quotes are added only where a CSV reader could misread the field: a quote, a comma, a line
    // break, or spaces at either end. A name such as A "x", B becomes "A ""x"", B", with each
    // inner quote doubled.
    if (!text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QLatin1Char('\r')) && text.trimmed() == text)
        return text;
    return QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// One row per sample read: its time in seconds from the first sample, then every analog
// channel's multiplier × raw + offset; an empty field where the file has no value.
bool writeValues(const ComtradeRecording& recording, const QString& configPath, const QString& path,
                 QString* error)
{
    const QFileInfo target(path);
    // Each refusal sets the error text and returns before the writer is opened, so the target has
    // not been touched at that point.
    if (target.isDir()) {
        *error = QStringLiteral("%1 is a folder; nothing written").arg(path);
        return false;
    }
    // A slip of the keyboard must not cost the recording itself.
    for (const QString& source : {configPath, recording.dataPath()}) {
        // Both files of the recording are compared with the target, because the values are read
        // from the recording again while the output is being written.
        if (RegularFile::sameFile(path, source)) {
            *error = QStringLiteral("%1 is the recording itself; nothing written").arg(path);
            return false;
        }
    }
    const ComtradeRecord& record = *recording.record();
    const std::vector<double>& times = recording.timeAxis().times();

    // Written as it is made, piece by piece, with the checks of every other writer.
    RegularFile::Writer file(path);
    const RegularFile::WriteResult opened = file.open();
    if (opened != RegularFile::WriteResult::Written) {
        *error = RegularFile::describe(opened, path, file.reason());
        return false;
    }
    QString header = QStringLiteral("time");
    // The columns follow the order of analogChannels(), and the rows below fill them by channel
    // position, so the two orders must stay the same.
    for (const ComtradeAnalogChannel* channel : record.analogChannels())
        header += QLatin1Char(',') + csvField(channel->name());
    file.write(header.toUtf8() + '\n');
    // The recording is read again a stretch at a time, and each stretch written a few thousand
    // samples at a time, every value's text made in place in the output buffer.
    const size_t channels = static_cast<size_t>(record.analogCount());
    constexpr int kRows = 4096;
    // Sized once for a full block and reused for each one, so memory does not grow with the length
    // of the recording. With 8 channels it holds 32768 doubles, which is 256 KiB.
    std::vector<double> values(kRows * channels);
    // The loop below writes through a bare pointer with no bounds check, so this must cover the
    // worst case. A row has channels + 1 numbers and as many separators, counting the line end:
    // with 2 channels, three numbers, two commas and one newline. Adding a column or a longer
    // separator means enlarging it.
    std::vector<char> text((channels + 1) * (shortestnumber::kMaxChars + 1) * kRows);
    const bool read = recording.forEachPart([&](const ComtradeData& part, qint64 firstSample) {
        // Splits a part into blocks that fit the buffers: 10000 samples are handled as 4096, 4096
        // and 1808.
        for (int first = 0; first < part.sampleCount(); first += kRows) {
            const int count = std::min(kRows, part.sampleCount() - first);
            part.scaledRows(first, count, values.data());
            char* out = text.data();
            for (int k = 0; k < count; ++k) {
                // The time axis covers the whole recording, while first and k count within this
                // part. With a part starting at sample 100000, first = 4096 and k = 5 give 104101.
                const auto s = static_cast<size_t>(firstSample + first + k);
                // Samples beyond the end of the time axis get an empty time field. This is how a
                // recording with an invalid rate can still have its values written.
                if (s < times.size())
                    out = shortestnumber::write(out, times[s]);
                for (size_t i = 0; i < channels; ++i) {
                    *out++ = ',';
                    // Values lie row after row: with 3 channels, channel 1 of row 2 is at 2 * 3 +
                    // 1 = 7.
                    const double value = values[static_cast<size_t>(k) * channels + i];
                    // NaN stands for a value the file does not have. The comma is already written,
                    // so the field stays empty and the later columns do not shift.
                    if (!std::isnan(value))
                        out = shortestnumber::write(out, value);
                }
                *out++ = '\n';
            }
            // Written at once, so the bytes need not be copied.
            file.write(QByteArray::fromRawData(text.data(), static_cast<int>(out - text.data())));
        }
    });
    // The second reading did not succeed. Returning here skips commit(), so the rows handed to the
    // writer so far are never committed.
    if (!read) {
        *error = QStringLiteral("%1 could not be read again as it was read; nothing written").arg(recording.dataPath());
        return false;
    }
    // Results of the single writes are not looked at above; the outcome of the whole output is
    // judged here.
    const RegularFile::WriteResult written = file.commit();
    if (written != RegularFile::WriteResult::Written) {
        *error = RegularFile::describe(written, path, file.reason());
        return false;
    }
    return true;
}

int runComtrade(const QStringList& args, QTextStream& out, QTextStream& err)
{
    QString path;
    QString valuesPath;
    std::optional<ComtradeEncoding> encoding;
    bool json = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (arg == QLatin1String("--json")) {
            json = true;
        } else if (arg == QLatin1String("--values")) {
            // The option takes the next argument whatever it looks like. An empty name is refused
            // because an empty valuesPath later means that no CSV was asked for.
            if (++i == args.size() || args.at(i).isEmpty()) {
                err << "relvex-cli comtrade: --values needs an output file\n";
                return 2;
            }
            valuesPath = args.at(i);
        } else if (arg == QLatin1String("--encoding")) {
            // A missing value becomes an empty name, which matches no encoding and leads to the
            // error below. Case does not matter, so "gbk" selects GBK.
            const QString name = ++i < args.size() ? args.at(i) : QString();
            for (ComtradeEncoding choosable : ComtradeText::kChoosable) {
                if (name.compare(QLatin1String(ComtradeText::name(choosable)), Qt::CaseInsensitive) == 0)
                    encoding = choosable;
            }
            if (!encoding) {
                err << "relvex-cli comtrade: --encoding needs UTF-8, Windows-1251 or GBK\n";
                return 2;
            }
        } else if (arg.startsWith(QLatin1Char('-')) && arg.size() > 1) {
            // Reached only by arguments longer than one character; a lone "-" is taken as a file
            // name.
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
        err << "relvex-cli comtrade: missing configuration file\nUsage: relvex-cli " << QString::fromUtf8(kUsage) << "\n";
        return 2;
    }

    ComtradeRecording recording;
    // Has to come before the recording is opened, as the names are decoded with it. Without
    // --encoding it is empty and the code page is guessed.
    recording.setEncoding(encoding);
    QStringList warnings;
    {
        // The collector lives only in this block, around the opening, and its warnings are copied
        // out before it is destroyed.
        WarningCollector collector;
        // Read a stretch at a time, as a run reads it: the recording is never held whole, so any
        // length is described, and its values are written stretch by stretch.
        recording.openStreamed(path);
        warnings = collector.warnings();
    }
    // What the reader copes with but the engineer should know, after what the parser said.
    if (const ComtradeRecord* read = recording.record()) {
        // Oddities of the configuration come first, then those of the time axis, both after the
        // warnings already collected.
        std::vector<ComtradeOddity> oddities = ComtradeOddities::ofConfiguration(*read);
        const std::vector<ComtradeOddity> timed =
            ComtradeOddities::ofTimeAxis(recording.timeAxis(), *read, recording.data().timestamps());
        oddities.insert(oddities.end(), timed.begin(), timed.end());
        for (const ComtradeOddity& oddity : oddities)
            warnings << ComtradeOddities::text(oddity);
    }
    const Verdict verdict = judge(recording);
    // Null when no configuration could be read, so each use below depends on a test of it.
    const ComtradeRecord* record = recording.record();
    // Samples untimed (no rate, unusable stamps) are still read and can be shown.
    const bool dataRead = record
        && (recording.status() == ComtradeRecording::Status::Ok
            || recording.status() == ComtradeRecording::Status::InvalidRate);
    // Weaker than dataRead: the data file was found and is a regular file, though its content may
    // have been refused. In that case the report names the file but describes no samples.
    const bool dataChecked = record && recording.status() != ComtradeRecording::Status::DataNotFound
        && recording.status() != ComtradeRecording::Status::DataNotRegular;

    // Stays true when no CSV was asked for, so the exit status then depends on the verdict alone.
    bool valuesWritten = true;
    if (!valuesPath.isEmpty()) {
        QString error;
        // The short circuit keeps writeValues() from running without a record or samples; the
        // error text is then made from the verdict.
        valuesWritten = dataRead && writeValues(recording, path, valuesPath, &error);
        if (!dataRead)
            error = QStringLiteral("no values to write: %1").arg(verdict.text);
        // Goes to the error stream, and the report still follows, so JSON on the standard output
        // remains parseable.
        if (!valuesWritten)
            err << "relvex-cli comtrade: " << error << "\n";
    }

    if (json) {
        // Without a record this starts as an empty object. Warnings, notes, playable and verdict
        // are added in either case, so a script can count on those keys.
        QJsonObject root = record ? toJson(*record) : QJsonObject();
        root.insert(QStringLiteral("warnings"), QJsonArray::fromStringList(warnings));
        if (dataChecked)
            root.insert(QStringLiteral("dataFile"), recording.dataPath());
        if (dataRead)
            addDataJson(recording, root);
        root.insert(QStringLiteral("notes"), QJsonArray::fromStringList(verdict.notes));
        root.insert(QStringLiteral("playable"), verdict.playable);
        root.insert(QStringLiteral("verdict"), verdict.text);
        out << QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Indented));
    } else {
        out << "Configuration: " << terminalText(path) << "\n";
        if (record)
            printRecord(*record, out);
        if (dataChecked)
            out << "Data file: " << terminalText(recording.dataPath()) << "\n";
        if (dataRead)
            printData(recording, out);
        for (const QString& warning : warnings)
            out << "Warning: " << terminalText(warning) << "\n";
        for (const QString& note : verdict.notes)
            out << "Note: " << terminalText(note) << "\n";
        out << "Verdict: " << verdict.text << "\n";
    }
    // An unplayable recording gives 1 even if its CSV was written, and so does a playable one
    // whose CSV failed.
    return verdict.playable && valuesWritten ? 0 : 1;
}

} // namespace

// Registers the command while static objects are initialised, before main() runs. The first
// argument only names the variable; the string is the command's name.
RELVEX_CLI_COMMAND(comtrade, "comtrade", kUsage, runComtrade);
