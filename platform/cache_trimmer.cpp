/*
 * A worker thread sleeps until Trim leaves a limit, then runs TrimCache with the mutex released,
 * so that Trim and last need not wait for the run. Requests are not queued: a newer limit replaces
 * one not yet taken. The mutex guards the request, the running flag and the last result, while
 * stop_ is atomic because it is passed to the run outside the lock.
 */
#include "platform/cache_trimmer.h"

namespace sky {

CacheTrimmer::CacheTrimmer(SettingsStore& store, TrimOptions options)
    : store_(store),
      options_(options),
      close_hook_(store.AddCloseHook([this] {
          // A run in progress ends between two transactions.
          stop_ = true;
          WaitIdle();
          stop_ = false;
      })),
      thread_(&CacheTrimmer::Loop, this) {}

CacheTrimmer::~CacheTrimmer() {
    Stop();
    store_.RemoveCloseHook(close_hook_);
}

void CacheTrimmer::Stop() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    stop_ = true;
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void CacheTrimmer::Trim(int64_t limit_bytes) {
    {
        std::lock_guard lock(mutex_);
        asked_limit_ = limit_bytes;
    }
    wake_.notify_all();
}

void CacheTrimmer::WaitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return quit_ || (asked_limit_ < 0 && !running_); });
}

TrimResult CacheTrimmer::last() const {
    std::lock_guard lock(mutex_);
    return last_;
}

void CacheTrimmer::Loop() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return quit_ || asked_limit_ >= 0; });
        if (quit_) break;
        const int64_t limit = asked_limit_;
        // Cleared before the run, so a limit that arrives during it is seen by the next wait.
        // running_ is set under the same lock, which leaves WaitIdle no moment between the two
        // that looks idle.
        asked_limit_ = -1;
        running_ = true;
        lock.unlock();
        const TrimResult result = TrimCache(store_, limit, stop_, options_);
        lock.lock();
        last_ = result;
        running_ = false;
        ++runs_;
        idle_.notify_all();
    }
    running_ = false;
    idle_.notify_all();
}

}  // namespace sky
