#pragma once

#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <vector>

// Samples per channel in one DAC block, 100 ms at 48000 samples per second: the unit in which a
// run's signal is made and sent. Blocks are transport only; an entry of the run lasts its own
// number of samples, and its last block is as short as that needs.
constexpr int kBlockSamples = 4800;
// The block of an entry that may end on the block contact, 5 ms: what is made of it ahead of
// playback is what plays on after the contact has changed, so it is made in small pieces.
constexpr int kContactBlockSamples = 240;

// The signal of a run in volts, made piece by piece while earlier pieces play, so that neither
// memory nor the delay before the first sample depends on the length of the test. A run plays
// its entries back to back: the played steps of a manual test, or the one recording.
class SignalSource {
public:
    struct Entry {
        qint32 stepIndex = 0; // the manual step it plays; 0 for a recording
        qint64 samples = 0;   // its length, to the sample
        // It ends early once the block contact has made its expected change: to true (trip) or
        // false (reset), plus the delay, in output samples. samples is then its limit.
        bool endsOnContact = false;
        bool contactState = true;
        qint64 delaySamples = 0;
        // A source that decides as it plays may turn right after it (contactChanged below):
        // what is made of it ahead of playback would play on after the turn, so it is made
        // in contact blocks and kept as short a lead ahead as an entry that ends on the contact.
        bool turnsAfter = false;

        // Made in contact blocks with the short lead.
        bool madeShort() const { return endsOnContact || turnsAfter; }
    };

    virtual ~SignalSource() = default;

    const std::vector<Entry>& entries() const { return mEntries; }
    // The DAC channels the signal feeds on each module, ascending.
    const std::vector<int>& masterChannels() const { return mMasterChannels; }
    const std::vector<int>& slaveChannels() const { return mSlaveChannels; }

    // The next count samples (1 … kBlockSamples) of every channel, from sample `from` of the
    // entry on, interleaved as the modules take them: sample s of masterChannels()[i] into
    // master[s · masterChannels().size() + i], the slave's likewise. Calls go through the
    // entries in order without a gap.
    virtual void render(std::size_t entry, qint64 from, int count, double* master, double* slave) = 0;
    // Why the signal could not be made as it was checked (a recording that no longer reads);
    // empty while it plays. Asked from the thread that reads the input while render() runs on
    // the sender's.
    virtual QString playFailure() const { return QString(); }

    // The entry `changed` has seen its expected change of the contact and been ended on it;
    // `kept` (changed or later) is the last entry any of whose samples have been made, which
    // plays as far as it was made. A source that decides as it plays replaces the entries after
    // `kept` here (the others stay as they are) and says so; by default the list stays. Called
    // while no render runs.
    virtual bool contactChanged(std::size_t changed, std::size_t kept)
    {
        Q_UNUSED(changed)
        Q_UNUSED(kept)
        return false;
    }

protected:
    std::vector<Entry> mEntries;
    std::vector<int> mMasterChannels;
    std::vector<int> mSlaveChannels;
};
