// Reads fuzzed bytes as a COMTRADE recording: the bytes before the first NUL are the
// configuration, the rest is the data file. A configuration that is a single-file recording
// (.cff) finds its data section in the whole input instead. Whatever parses is read in its data
// layout (ASCII, BINARY, BINARY32, FLOAT32), timed by its rates or stamps, and the first channel
// is bridged, differentiated and resampled as a test run would.
//
// Seeds are small recordings in that form, in tests/comtrade/fuzz-seeds/:
//   ./fuzz_comtrade -max_total_time=600 corpus/ ../../../tests/comtrade/fuzz-seeds/
#include "comtrade/comtradecff.h"
#include "comtrade/comtradedata.h"
#include "comtrade/comtraderecord.h"
#include "comtrade/comtradetimeaxis.h"
#include "comtrade/lagrange.h"

#include <QBuffer>
#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// The parser's warnings would bury the fuzzer's own output.
void dropMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

bool allFinite(const std::vector<double>& v)
{
    return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
}

// Values whose squares and window sums stay far from overflow.
bool moderate(const std::vector<double>& v)
{
    return std::all_of(v.begin(), v.end(), [](double x) { return std::fabs(x) < 1e100; });
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

ComtradeTimeAxis timeAxis(const ComtradeRecord& record, const ComtradeData& data)
{
    QString error;
    const ComtradeTimeAxis axis = record.ratesTimeSamples()
        ? ComtradeTimeAxis::fromRates(record, data.sampleCount(), &error)
        : ComtradeTimeAxis::fromTimestamps(data.timestamps(), record.timeMultiplier(), &error);
    check(error.isEmpty() == (axis.source() != ComtradeTimeAxis::Source::None));
    // Timed samples come in order, far enough apart to interpolate between.
    const std::vector<double>& times = axis.times();
    for (size_t i = 1; i < times.size(); ++i)
        check(times[i] - times[i - 1] >= ComtradeTimeAxis::kShortestInterval * 0.5 && std::isfinite(times[i]));
    check(std::isfinite(axis.duration()));
    return axis;
}

void conditionLikeARun(std::vector<double> values, std::vector<double> times)
{
    // Kept short: the fuzzer looks for faults, not for long recordings.
    const size_t n = std::min<size_t>(values.size(), 64);
    values.resize(n);
    times.resize(n);
    const bool checkable = allFinite(values) && moderate(values) && allFinite(times);

    std::vector<double> differentiated = values;
    check(derivative(differentiated, times, 10).isEmpty() == !values.empty());
    if (checkable)
        check(allFinite(differentiated));

    // An output rate that puts from a few to a few hundred output samples on the samples.
    const double span = n > 1 ? times.back() - times.front() : 0.0;
    const double rate = span > 0.0 ? std::min(1e6, 256.0 / span) : 48000.0;
    const qint64 count = static_cast<qint64>(std::min(256.0, std::ceil(span * rate) + 1));
    std::vector<double> output;
    const QString error = resampleByTime(times, values, rate, count, output, 4);
    check(error.isEmpty() == (!values.empty() && count > 0 && rate > 0.0));
    check(error.isEmpty() ? output.size() == size_t(count) : true);
    if (error.isEmpty() && checkable && span < 1e6)
        check(allFinite(output));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QtMessageHandler previous = qInstallMessageHandler(dropMessages);
    Q_UNUSED(previous);

    QByteArray input(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const int split = input.indexOf('\0');
    QByteArray config = split < 0 ? input : input.left(split);
    QByteArray bytes = split < 0 ? QByteArray() : input.mid(split + 1);

    QBuffer device(&config);
    device.open(QIODevice::ReadOnly);
    ComtradeParseResult parsed = ComtradeRecord::parse(&device);
    if (!parsed.ok()) {
        check(!parsed.error().message.isEmpty() && parsed.error().line >= 0);
        return 0;
    }
    const std::unique_ptr<ComtradeRecord> record = parsed.take();
    if (record->isCombined()) {
        QBuffer whole(&input);
        whole.open(QIODevice::ReadOnly);
        const ComtradeCff::DataSection section = ComtradeCff::locateData(&whole, ComtradeRecord::kMaxLineBytes);
        if (section.offset < 0)
            return 0;
        check(section.offset <= input.size());
        bytes = input.mid(int(section.offset),
                          section.byteCount >= 0 ? int(std::min<qint64>(section.byteCount, input.size())) : -1);
    }
    bytes = bytes.left(int(std::min<qint64>(bytes.size(), ComtradeData::readLimit(*record))));

    const ComtradeData recording(*record, bytes);
    if (!recording.isUsable()) {
        check(recording.sampleCount() == 0);
        return 0;
    }
    check(recording.statedCount() < 0 || recording.sampleCount() <= recording.statedCount());
    const ComtradeTimeAxis axis = timeAxis(*record, recording);
    for (int i = 0; i < record->analogCount(); ++i) {
        std::vector<double> scaled;
        std::vector<double> played;
        check(recording.scaledValues(i, &scaled) && recording.analogValues(i, &played));
        check(scaled.size() == size_t(recording.sampleCount()) && played.size() == scaled.size());
        const auto missing = std::count_if(scaled.begin(), scaled.end(), [](double x) { return std::isnan(x); });
        check(missing == recording.missingCount(i));
        // Bridging leaves every value that is there and, between finite neighbours, fills
        // every gap.
        const bool finite = std::all_of(scaled.begin(), scaled.end(), [](double x) { return std::isnan(x) || std::isfinite(x); });
        for (size_t s = 0; s < scaled.size(); ++s) {
            if (!std::isnan(scaled[s]))
                check(played[s] == scaled[s]);
            else if (finite)
                check(!std::isnan(played[s]));
        }
        if (i == 0 && axis.source() != ComtradeTimeAxis::Source::None)
            conditionLikeARun(played, axis.times());
    }
    return 0;
}
