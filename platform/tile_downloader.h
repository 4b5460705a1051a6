#pragma once
// The downloader of the imagery version page and the firmware image, one
// transfer at a time with libcurl on a worker thread, and of the map view's
// missing tiles, a few at a time on a fetcher of their own (ViewTileFetcher).
// The window thread starts the page or the firmware only while download_kind
// is 0 and polls download_kind and download_result; tiles it only queues.
// Neither worker touches anything of the window; a stored tile is reported
// through the TileArrived callback.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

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

class ViewTileFetcher;

class TileDownloader {
public:
    // Runs on the worker thread after a tile was stored: set atomics only.
    using TileArrived = std::function<void(TileLayer, TileAddress)>;
    // The time the tile backoff goes by: called on the window thread when a
    // tile is asked for and on the tile worker when a transfer ends.
    using Now = std::function<std::chrono::steady_clock::time_point()>;

    // firmware_path: where kind 3 writes the firmware image ("6a2d7f48.bin"
    // in the working folder). limits hold for tiles and the version page,
    // firmware_limits for the firmware image.
    TileDownloader(TileCache& cache, std::string firmware_path, TransferLimits limits = {},
                   TransferLimits firmware_limits = kFirmwareTransferLimits,
                   Now now = std::chrono::steady_clock::now);
    // Cancels the running transfers and waits for the workers.
    ~TileDownloader();
    TileDownloader(const TileDownloader&) = delete;
    TileDownloader& operator=(const TileDownloader&) = delete;

    // Only while idle and no tile is queued.
    void SetService(MapService s);
    void SetTileArrived(TileArrived f);

    // Queues missing tiles of the view if allowed: the imagery version known,
    // load_map ticked, the tile neither queued nor in flight and its backoff
    // over. Returns the number queued; those nearest the view's centre start
    // first, a few at once.
    int RequestTiles(std::span<const std::pair<TileLayer, TileAddress>> tiles, bool load_map);
    // Window thread, at every redraw: the tiles the view shows and its
    // centre (a world pixel). Queued tiles and failures of any other tile are
    // forgotten.
    void OnViewTiles(std::span<const TileAddress> view, int64_t centre_x, int64_t centre_y);
    // Kind 4, the version page; the caller made sure the downloader is idle.
    void FetchMapVersion();
    // Kind 3 (firmware) with its URL; the caller waited until idle.
    void StartDownload(uint8_t kind, std::string url);

    // Ends the running transfers soon, as failed, and forgets the queued
    // tiles; the next ones run as usual.
    void Cancel();

    // No page or firmware transfer running.
    bool Idle() const { return download_kind.load() == kDownloadIdle; }
    // No tile queued and no tile transfer running.
    bool TilesIdle() const;
    DownloadProgress progress() const { return {received_.load(), expected_.load()}; }
    std::string map_version() const;
    bool map_version_known() const { return version_known_.load(); }
    const MapService& service() const { return service_; }

    std::atomic<uint8_t> download_kind{kDownloadIdle};
    std::atomic<uint8_t> download_result{kDownloadPending};

private:
    void Start(uint8_t kind, std::string url);
    void Work();
    void Finish(const std::vector<uint8_t>& body);

    const std::string firmware_path_;
    const TransferLimits limits_;
    const TransferLimits firmware_limits_;
    MapService service_;
    std::thread worker_;
    // Written by the window thread only while idle, read by the worker.
    std::string request_url_;
    mutable std::mutex version_mutex_;
    std::string map_version_ = "0";
    std::atomic<bool> version_known_{false};
    // Set by the worker, read by the window thread; reset when a transfer starts.
    std::atomic<int64_t> received_{0};
    std::atomic<int64_t> expected_{-1};
    std::atomic<bool> cancel_{false};
    const std::unique_ptr<ViewTileFetcher> tiles_;
};

}  // namespace sky
