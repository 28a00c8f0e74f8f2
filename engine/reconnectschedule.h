#pragma once

// When the program looks after its crate by itself: a status call every few seconds while
// nothing runs, and once the link is lost, searches again and again, each after a longer pause,
// until one finds the modules.
class ReconnectSchedule {
public:
    // Between two status calls while idle.
    static constexpr int kWatchIntervalMs = 2000;
    // The pause before the first search after the link was lost; each search that finds nothing
    // doubles it, up to the longest.
    static constexpr int kFirstRetryMs = 1000;
    static constexpr int kLongestRetryMs = 8000;

    // The link is lost, or a search since found nothing: the pause before the next search.
    int nextRetryMs();
    // A search found the modules: the next loss starts again from the first pause.
    void found() { mNextMs = 0; }
    // Between a loss and the search that finds the modules again.
    bool retrying() const { return mNextMs != 0; }

private:
    int mNextMs = 0;
};
