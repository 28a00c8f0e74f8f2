// Reads fuzzed bytes as a COMTRADE recording: the bytes before the first NUL are the
// configuration, the rest is the data file. Whatever parses is read in its data layout, and
// the first channel is differentiated and resampled as a test run would.
//
// Seeds are small recordings in that form, in tests/comtrade/fuzz-seeds/:
//   ./fuzz_comtrade -max_total_time=600 corpus/ ../../../tests/comtrade/fuzz-seeds/
#include "comtrade/comtradedata.h"
#include "comtrade/comtraderecord.h"
#include "comtrade/comtraderecording.h"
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

void conditionLikeARun(std::vector<double> values, double rate)
{
    // Kept short: the fuzzer looks for faults, not for long recordings.
    values.resize(std::min<size_t>(values.size(), 64));
    const qint64 factor = std::min<qint64>(ComtradeRecording::outputFactor(48000.0, rate), 8);
    const bool checkable = allFinite(values) && moderate(values);

    std::vector<double> differentiated = values;
    if (derivative(differentiated, 10).isEmpty() != !values.empty())
        std::abort();
    if (checkable && !allFinite(differentiated))
        std::abort();

    std::vector<double> output(values.size() * static_cast<size_t>(std::max<qint64>(factor, 0)));
    const QString error = resample(values, output, 4);
    if (error.isEmpty() && checkable && !allFinite(output))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QtMessageHandler previous = qInstallMessageHandler(dropMessages);
    Q_UNUSED(previous);

    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const int split = input.indexOf('\0');
    QByteArray config = split < 0 ? input : input.left(split);
    const QByteArray bytes = split < 0 ? QByteArray() : input.mid(split + 1);

    QBuffer device(&config);
    device.open(QIODevice::ReadOnly);
    const std::unique_ptr<ComtradeRecord> record(ComtradeRecord::parse(&device));
    if (!record)
        return 0;
    const ComtradeData recording(*record, bytes);
    for (int i = 0; i < record->analogCount(); ++i) {
        std::vector<double> values;
        const bool read = recording.analogValues(i, &values);
        if (read && (!recording.isComplete() || values.size() != size_t(recording.sampleCount())))
            std::abort();
        if (read && i == 0)
            conditionLikeARun(values, record->sampleRate(0));
    }
    return 0;
}
