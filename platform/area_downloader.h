#pragma once
// Downloads the tiles of the offline queue on its own worker thread, a few at
// a time (ParallelTransfers), beside the view's tile fetcher. Each tile
// already cached is dropped from the queue without a transfer; each tile
// stored leaves the queue, so a run cut short resumes with what is left. A server that answers 429 or 503 is left alone for its
// Retry-After seconds (else a pause that grows with each refusal); a tile that
// fails its tries in one run is given up for that run but stays queued, with
// its tries counted, for a later resume. Progress is kept in atomics that the
// window thread polls.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/parallel_transfers.h"
#include "platform/tile_backoff.h"
#include "platform/tile_downloader.h"
#include "store/map_sources.h"
#include "store/offline_queue.h"
#include "store/tile_cache.h"

namespace sky {

struct AreaDownloadOptions {
    TransferLimits limits;  // of each transfer
    int max_transfers = kMaxParallelTransfers;  // at once
    int max_tries = 3;      // per tile and run
    // The pause after a refusal without Retry-After, or a transfer with no
    // answer at all, doubling up to the longest.
    std::chrono::milliseconds first_pause{1000};
    std::chrono::milliseconds longest_pause{60000};
    // A longer Retry-After is cut to this.
    std::chrono::seconds longest_retry_after = kLongestRetryAfter;
};

enum class AreaRunState : uint8_t {
    kIdle,  // never started
    kRunning,
    kFinished,   // the queue was worked through (some tiles may have failed)
    kCancelled,  // stopped; the rest stays queued
    kNoVersion,  // the imagery version page could not be read
    kFailed,     // libcurl could not start
};

struct AreaProgress {
    std::atomic<int64_t> total{0};   // tiles queued when the run started
    std::atomic<int64_t> done{0};    // stored, or found in the cache
    std::atomic<int64_t> failed{0};  // given up after their tries
    std::atomic<int64_t> bytes{0};   // tile bytes received
    // Seconds the server asked to wait (or the pause chosen), while waiting; else 0.
    std::atomic<int32_t> waiting_s{0};
    std::atomic<AreaRunState> state{AreaRunState::kIdle};
};

class AreaDownloader {
public:
    // Stops a run before the store closes.
    explicit AreaDownloader(SettingsStore& store, AreaDownloadOptions options = {});
    // Cancels and waits for the worker.
    ~AreaDownloader();
    AreaDownloader(const AreaDownloader&) = delete;
    AreaDownloader& operator=(const AreaDownloader&) = delete;

    // Works through the whole queue on the worker thread. An empty
    // map_version is read from the service page first. With an added source
    // (one with a URL template), its own queue and tiles instead, from its
    // server. False while a run is going on.
    bool Start(MapService service, std::string map_version,
               std::optional<TileSource> source = std::nullopt);
    // Returns at once; the worker drops its transfers and ends within a
    // tenth of a second or so.
    void Cancel();
    // Waits for the worker to end.
    void Wait();
    bool Running() const { return progress_.state.load() == AreaRunState::kRunning; }

    const AreaProgress& progress() const { return progress_; }

private:
    class Run;
    void Work(MapService service, std::string map_version, std::optional<TileSource> source);

    SettingsStore& store_;
    const AreaDownloadOptions options_;
    int close_hook_;  // registered before cache_ so it runs before the cache's own
    TileCache cache_;
    MapSources sources_;
    std::optional<OfflineQueue> queue_;  // of the source of the current or last run
    AreaProgress progress_;
    std::atomic<bool> cancel_{false};
    std::thread worker_;
};

}  // namespace sky
