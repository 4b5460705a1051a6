#pragma once
// Downloads the missing tiles of an added map source for the view, one at a
// time on a worker thread, with the same time limits, pacing and backoff as
// the built-in tiles. An answer that is not a 256 x 256 PNG or JPEG is never
// stored; the first such answer of a source is reported once ("Source X
// returned something that is not a map tile") for the window to show.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <thread>

#include "platform/tile_backoff.h"
#include "platform/tile_downloader.h"
#include "store/map_sources.h"
#include "store/tile_source.h"

namespace sky {

// "Source X returned something that is not a map tile".
std::string NotATileText(const std::string& source_name);

class SourceTileDownloader {
public:
    // Worker thread, after a tile was stored: set atomics only.
    using TileArrived = std::function<void(int64_t source, TileAddress)>;
    using Now = std::function<std::chrono::steady_clock::time_point()>;

    explicit SourceTileDownloader(MapSources& sources, TransferLimits limits = {},
                                  Now now = std::chrono::steady_clock::now);
    // Cancels a running transfer and waits for its worker.
    ~SourceTileDownloader();
    SourceTileDownloader(const SourceTileDownloader&) = delete;
    SourceTileDownloader& operator=(const SourceTileDownloader&) = delete;

    // The source whose tiles to fetch, while idle; false (and no source) when
    // it has no usable template (an imported one has none).
    bool SetSource(const TileSource& source);
    void SetTileArrived(TileArrived f);

    // Starts a transfer if allowed: idle, a source set that covers the zoom,
    // download_ticks > 2, load_map ticked and the tile's backoff over.
    bool RequestTile(TileAddress t, bool load_map);
    // Window thread, at every redraw: failures of tiles out of view are forgotten.
    void OnViewTiles(std::span<const TileAddress> view);
    // The report of a source that answered with something else than a tile,
    // once per source; window thread.
    std::optional<std::string> TakeReport();

    bool Idle() const { return !busy_.load(); }
    void Cancel() { cancel_ = true; }
    // Window thread only: map timer ticks since the last start.
    int32_t download_ticks = 0;

private:
    struct Outcome {
        TileAddress tile;
        bool stored = false;
        long status = 0;
        std::optional<std::chrono::seconds> retry_after;
        std::chrono::steady_clock::time_point ended_at;
    };
    void Work(std::string url, TileAddress t);
    void NoteOutcome();

    MapSources& sources_;
    const TransferLimits limits_;
    const Now now_;
    std::optional<TileSource> source_;
    std::optional<UrlTemplate> url_;
    TileArrived tile_arrived_;
    std::thread worker_;
    std::atomic<bool> busy_{false};
    std::atomic<bool> cancel_{false};
    std::mutex mutex_;  // outcome_, report_, reported_
    std::optional<Outcome> outcome_;
    std::optional<std::string> report_;
    std::set<int64_t> reported_;
    std::optional<TileBackoff> backoff_{std::in_place};  // window thread only
};

}  // namespace sky
