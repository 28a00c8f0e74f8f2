/*
 * Streams the DAC codes a module plays into a data file and describes them in a configuration file
 * afterwards. The constructor opens the data file, append adds one record of fixed size per
 * sample, and finish closes it and writes the description; the destructor calls finish for a run
 * nobody ended. A null mDat means not opened or already finished, and turns append and finish into
 * no-ops.
 */
#include "platform/sim/comtraderecorder.h"

#include "platform/vmk70api/vmk70api.h"

#include <cmath>

namespace vmksim {

namespace {

// Shifts the bytes out lowest first, independent of the host's byte order: 0x0102 in two bytes
// gives 02 01.
void putLittleEndian(std::vector<uint8_t>& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

} // namespace

ComtradeRecorder::ComtradeRecorder(std::string basePath, std::string station, std::string device,
                                   std::vector<Channel> channels, bool withContact, double sampleRate,
                                   std::string startTime)
    : mBase(std::move(basePath))
    , mStation(std::move(station))
    , mDevice(std::move(device))
    , mChannels(std::move(channels))
    , mWithContact(withContact)
    , mRate(sampleRate)
    , mStartTime(std::move(startTime))
{
    mDat = std::fopen((mBase + ".dat").c_str(), "wb");
    if (mDat)
        std::setvbuf(mDat, nullptr, _IOFBF, 1 << 20);
}

ComtradeRecorder::~ComtradeRecorder()
{
    finish();
}

void ComtradeRecorder::append(const int32_t* codes, int contact)
{
    if (!mDat)
        return;
    mRecord.clear();
    putLittleEndian(mRecord, (mSamples + 1) & 0xFFFFFFFFu, 4);
    // Computed from the sample number instead of summed up, so rounding errors do not accumulate:
    // at 48000 Hz samples 1 and 2 are stamped 21 and 42.
    const auto micros = static_cast<uint64_t>(std::llround(static_cast<double>(mSamples) * 1e6 / mRate));
    putLittleEndian(mRecord, micros & 0xFFFFFFFFu, 4);
    for (size_t c = 0; c < mChannels.size(); ++c) {
        // Full scale of the DAC maps onto full scale of the 16-bit sample.
        const auto value = static_cast<int16_t>(std::lround(static_cast<double>(codes[c]) * 32767.0 / VMK70_DAC_CODE_MAX));
        putLittleEndian(mRecord, static_cast<uint16_t>(value), 2);
    }
    if (mWithContact)
        putLittleEndian(mRecord, contact ? 1u : 0u, 2);
    std::fwrite(mRecord.data(), 1, mRecord.size(), mDat);
    ++mSamples;
}

void ComtradeRecorder::finish()
{
    if (!mDat)
        return;
    std::fclose(mDat);
    mDat = nullptr;
    std::FILE* cfg = std::fopen((mBase + ".cfg").c_str(), "wb");
    if (!cfg)
        return;
    const int digital = mWithContact ? 1 : 0;
    std::fprintf(cfg, "%s,%s,1999\r\n", mStation.c_str(), mDevice.c_str());
    std::fprintf(cfg, "%d,%dA,%dD\r\n", static_cast<int>(mChannels.size()) + digital, static_cast<int>(mChannels.size()), digital);
    for (size_t c = 0; c < mChannels.size(); ++c) {
        // The multiplier undoes the scaling in append: a stored 32767 reads back as rangeVolts.
        // %.17g keeps the double exact.
        std::fprintf(cfg, "%d,%s,,,V,%.17g,0,0,-32767,32767,1,1,S\r\n", static_cast<int>(c) + 1, mChannels[c].name.c_str(),
                     mChannels[c].rangeVolts / 32767.0);
    }
    if (mWithContact)
        std::fprintf(cfg, "1,contact,,,0\r\n");
    std::fprintf(cfg, "50\r\n1\r\n%.17g,%llu\r\n", mRate, static_cast<unsigned long long>(mSamples));
    std::fprintf(cfg, "%s\r\n%s\r\nBINARY\r\n1\r\n", mStartTime.c_str(), mStartTime.c_str());
    std::fclose(cfg);
}

} // namespace vmksim
