#pragma once

// Writes what one module played in one run as a COMTRADE 1999 BINARY pair: the .dat grows
// sample by sample while the module plays, the .cfg is written when the run ends (it carries
// the sample count).

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vmksim {

class ComtradeRecorder {
public:
    struct Channel {
        std::string name;
        double rangeVolts; // full scale of the output: the multiplier is rangeVolts / 32767
    };

    // basePath without extension; startTime "dd/mm/yyyy,hh:mm:ss.ssssss".
    ComtradeRecorder(std::string basePath, std::string station, std::string device, std::vector<Channel> channels,
                     bool withContact, double sampleRate, std::string startTime);
    ~ComtradeRecorder();
    ComtradeRecorder(const ComtradeRecorder&) = delete;
    ComtradeRecorder& operator=(const ComtradeRecorder&) = delete;

    bool isOpen() const { return mDat != nullptr; }
    // codes: one DAC code per channel, in channel order.
    void append(const int32_t* codes, int contact);
    // Writes the configuration and closes the data file.
    void finish();

    const std::string& basePath() const { return mBase; }

private:
    std::string mBase;
    std::string mStation;
    std::string mDevice;
    std::vector<Channel> mChannels;
    bool mWithContact;
    double mRate;
    std::string mStartTime;
    std::FILE* mDat = nullptr;
    uint64_t mSamples = 0;
    std::vector<uint8_t> mRecord;
};

} // namespace vmksim
