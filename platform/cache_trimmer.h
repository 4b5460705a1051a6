#pragma once
// Runs the cache limit (TrimCache) on a thread of its own, so the map never
// waits for it: the window asks for a run now and then (after tiles were
// stored) and goes on. A run asked for while one is going on follows it.
// The store's closing stops and waits for it first.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "store/cache_trim.h"

namespace sky {

class CacheTrimmer {
public:
    explicit CacheTrimmer(SettingsStore& store, TrimOptions options = {});
    ~CacheTrimmer();
    CacheTrimmer(const CacheTrimmer&) = delete;
    CacheTrimmer& operator=(const CacheTrimmer&) = delete;

    // Asks for one run with this limit; returns at once.
    void Trim(int64_t limit_bytes);
    // Waits until no run is asked for or going on (tests, the program's end).
    void WaitIdle();
    // What the last run did.
    TrimResult last() const;
    int64_t runs() const { return runs_.load(); }

private:
    void Loop();
    void Stop();

    SettingsStore& store_;
    const TrimOptions options_;
    int close_hook_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    int64_t asked_limit_ = -1;  // -1: no run asked for
    bool running_ = false;
    bool quit_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<int64_t> runs_{0};
    TrimResult last_;
    std::thread thread_;
};

}  // namespace sky
