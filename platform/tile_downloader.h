#pragma once
// The one-at-a-time downloader of map tiles, the imagery version page and the
// firmware image: each transfer runs with libcurl on its own worker thread.
// The window thread starts transfers only while download_kind is 0 and polls
// download_kind and download_result; the worker touches nothing else of the
// window and reports a stored tile through the TileArrived callback. A tile
// that fails is not asked for again until its backoff allows (TileBackoff).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/tile_backoff.h"
#include "store/settings_access.h"
#include "store/tile_cache.h"

namespace sky {

enum DownloadKind : uint8_t {
    kDownloadIdle = 0,
    kDownloadSatellite = 1,
    kDownloadOverlay = 2,
    kDownloadFirmware = 3,
    kDownloadVersionPage = 4,
};
enum DownloadResult : uint8_t { kDownloadPending = 0, kDownloadDone = 1, kDownloadFailed = 2 };

// Where tiles and the imagery version come from: text settings whose defaults
// are the public Google Maps endpoints.
struct MapService {
    std::string satellite_host;  // "{n}" stands for the server number 0..3
    std::string overlay_host;    // "{n}" as above
    std::string service_page;    // fetched for the imagery version
    std::string version_domain;  // precedes "/kh?v=" in the version marker
    std::string referer;         // REFERER of every transfer
    static MapService Load(SettingsAccess& settings);
};

// "http://" + host n + the tile path of the layer, with the server number,
// the "Galileo" signature and the "&s=" rule of the tile servers.
std::string TileUrl(TileLayer layer, TileAddress t, const std::string& map_version,
                    const MapService& s);
// A satellite tile: more than 100 bytes, bytes 6..8 "JFI".
bool LooksLikeJfif(std::span<const uint8_t> body);
// An overlay tile: more than 100 bytes, bytes 1..3 "PNG".
bool LooksLikePng(std::span<const uint8_t> body);
// What a tile transfer must bring to be stored: the layer's marker as above
// and a picture whose header says 256 x 256.
bool AcceptableTile(TileLayer layer, std::span<const uint8_t> body);
// The seconds of a Retry-After header; nothing for an HTTP date or anything
// else that is not a plain number.
std::optional<std::chrono::seconds> ParseRetryAfter(std::string_view value);
// The Retry-After of the last answer a finished easy handle received.
std::optional<std::chrono::seconds> RetryAfterHeader(void* curl);
// The imagery version in a service page: the leading decimal number of the
// 10 characters after the first marker ("0" when there is none); nothing when
// the marker is missing.
std::optional<std::string> ParseMapVersion(std::string_view page, std::string_view marker);
// version_domain + "/kh?v=".
std::string MapVersionMarker(const MapService& s);

// How long one transfer may take: a total of 0 sets none; a stall_bytes
// above 0 ends a transfer that receives fewer bytes than that in stall_time
// (libcurl's low-speed limit, in whole bytes per second and whole seconds).
struct TransferLimits {
    std::chrono::milliseconds connect{10000};
    std::chrono::milliseconds total{30000};
    int64_t stall_bytes = 0;
    std::chrono::seconds stall_time{0};
};

// The firmware image may take minutes on a slow link: only a stall ends it.
inline constexpr TransferLimits kFirmwareTransferLimits{.connect = std::chrono::milliseconds{10000},
                                                        .total = std::chrono::milliseconds{0},
                                                        .stall_bytes = 1024,
                                                        .stall_time = std::chrono::seconds{30}};

// Bytes received by the running (or last) transfer, and the length the
// server announced (-1 while unknown).
struct DownloadProgress {
    int64_t received = 0;
    int64_t expected = -1;
};

// curl_global_init, once per program, before the first transfer.
void InitCurlOnce();
// The options every map transfer uses (an easy handle of the tile downloader
// or the offline area downloader): URL, body only, redirects within http and
// https, referer, user agent, certificate checks and the time limits. The body
// is appended to *body, which must outlive the transfer; an oversized body
// ends the transfer with an error.
void ConfigureMapTransfer(void* curl, const std::string& url, const std::string& referer,
                          const TransferLimits& limits, std::vector<uint8_t>* body);

class TileDownloader {
public:
    // Runs on the worker thread after a tile was stored: set atomics only.
    using TileArrived = std::function<void(TileLayer, TileAddress)>;
    // The time the tile backoff goes by: called on the window thread when a
    // tile is asked for and on the worker when a tile transfer ends.
    using Now = std::function<std::chrono::steady_clock::time_point()>;

    // firmware_path: where kind 3 writes the firmware image ("6a2d7f48.bin"
    // in the working folder). limits hold for tiles and the version page,
    // firmware_limits for the firmware image.
    TileDownloader(TileCache& cache, std::string firmware_path, TransferLimits limits = {},
                   TransferLimits firmware_limits = kFirmwareTransferLimits,
                   Now now = std::chrono::steady_clock::now);
    // Cancels a running transfer and waits for its worker.
    ~TileDownloader();
    TileDownloader(const TileDownloader&) = delete;
    TileDownloader& operator=(const TileDownloader&) = delete;

    // Only while idle.
    void SetService(MapService s);
    void SetTileArrived(TileArrived f);

    // Starts a tile transfer if allowed: idle, download_ticks > 2, the imagery
    // version known, load_map ticked and the tile's backoff over. True when
    // it started.
    bool RequestTile(TileLayer layer, TileAddress t, bool load_map);
    // Window thread, at every redraw: the tiles the view shows. Failures of
    // any other tile are forgotten.
    void OnViewTiles(std::span<const TileAddress> view);
    // Kind 4, the version page; the caller made sure the downloader is idle.
    void FetchMapVersion();
    // Kind 3 (firmware) with its URL; the caller waited until idle.
    void StartDownload(uint8_t kind, std::string url);

    // Ends the running transfer soon, as failed; the next one runs as usual.
    void Cancel() { cancel_ = true; }

    bool Idle() const { return download_kind.load() == kDownloadIdle; }
    DownloadProgress progress() const { return {received_.load(), expected_.load()}; }
    std::string map_version() const;
    bool map_version_known() const { return version_known_.load(); }
    const MapService& service() const { return service_; }

    std::atomic<uint8_t> download_kind{kDownloadIdle};
    std::atomic<uint8_t> download_result{kDownloadPending};
    // Window thread only: map timer ticks since the last tile started.
    int32_t download_ticks = 0;

private:
    // How the last tile transfer ended, from the worker to the window thread.
    struct TileOutcome {
        TileLayer layer;
        TileAddress tile;
        bool stored = false;
        long status = 0;  // HTTP status, 0 without an answer
        std::optional<std::chrono::seconds> retry_after;
        std::chrono::steady_clock::time_point ended_at;
    };

    void Start(uint8_t kind, std::string url);
    void Work();
    // Returns whether a tile was stored.
    bool Finish(const std::vector<uint8_t>& body);
    // Window thread: the last tile outcome, if not yet seen, into the backoff.
    void NoteTileOutcome();

    TileCache& cache_;
    const std::string firmware_path_;
    const TransferLimits limits_;
    const TransferLimits firmware_limits_;
    const Now now_;
    MapService service_;
    TileArrived tile_arrived_;
    std::thread worker_;
    // Written by the window thread only while idle, read by the worker.
    std::string request_url_;
    TileAddress request_tile_;
    mutable std::mutex version_mutex_;
    std::string map_version_ = "0";
    std::atomic<bool> version_known_{false};
    // Set by the worker, read by the window thread; reset when a transfer starts.
    std::atomic<int64_t> received_{0};
    std::atomic<int64_t> expected_{-1};
    std::atomic<bool> cancel_{false};
    std::mutex outcome_mutex_;
    std::optional<TileOutcome> tile_outcome_;
    TileBackoff backoff_;  // window thread only
};

}  // namespace sky
