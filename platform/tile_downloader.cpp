/*
 * Fetches the version page or the firmware on one worker thread and turns view tiles into URLs for
 * a separate fetcher. Start fills in the request while no transfer runs and launches Work, which
 * calls Transfer and passes a good body to Finish. Atomics carry progress, cancellation and the
 * result between the threads. Tiles depend on the page: RequestTiles queues nothing until Finish
 * has found a version in it.
 */
#include "platform/tile_downloader.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>

#include "base/file_io.h"
#include "platform/view_tile_fetcher.h"
#include "store/settings_store.h"
#include "store/tile_image.h"

namespace sky {
namespace {

// The tile servers want this word's first few letters as a signature.
constexpr std::string_view kSignature = "Galileo";
constexpr const char* kOverlayVersion = "302000000";
constexpr const char* kUserAgent = "Mozilla/12.0";
// A body beyond this is no tile, page or firmware image of ours.
constexpr size_t kMaxBody = 64u << 20;

// Replaces the first "{n}" only; a host without one is returned unchanged, so a single-server
// setting works too.
std::string HostNumber(std::string host, int64_t n) {
    const size_t at = host.find("{n}");
    if (at != std::string::npos) host.replace(at, 3, std::to_string(n));
    return host;
}

// libcurl's write callback, called once per received chunk. Returning anything but the chunk's
// size makes the transfer fail, which is how the size limit takes effect.
size_t AppendBody(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<std::vector<uint8_t>*>(user);
    const size_t bytes = size * count;
    if (body->size() + bytes > kMaxBody) return 0;  // ends the transfer with an error
    body->insert(body->end(), data, data + bytes);
    return bytes;
}

// The defaults describe a transfer that never began: not ok, and status 0 for no HTTP answer.
struct Reply {
    bool ok = false;  // libcurl finished the transfer
    long status = 0;  // HTTP status of the last response
    std::optional<std::chrono::seconds> retry_after;
    std::vector<uint8_t> body;
};

// What the worker shares with the window thread during a transfer.
struct TransferWatch {
    std::atomic<int64_t>& received;
    std::atomic<int64_t>& expected;
    const std::atomic<bool>& cancel;
};

int OnProgress(void* user, curl_off_t expected, curl_off_t received, curl_off_t, curl_off_t) {
    auto* watch = static_cast<TransferWatch*>(user);
    watch->received = static_cast<int64_t>(received);
    // libcurl passes 0 while the length is unknown; skipping it leaves the -1 that Start has set.
    if (expected > 0) watch->expected = static_cast<int64_t>(expected);
    return watch->cancel.load() ? 1 : 0;  // non-zero ends the transfer
}

Reply Transfer(const std::string& url, const std::string& referer, const TransferLimits& limits,
               TransferWatch watch) {
    Reply reply;
    CURL* curl = curl_easy_init();
    if (curl == nullptr) return reply;
    ConfigureMapTransfer(curl, url, referer, limits, &reply.body);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    // watch is this function's own parameter, so its address stays valid for the whole blocking
    // perform call.
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &watch);
    // libcurl leaves the progress callback uncalled by default; without this line neither progress
    // nor Cancel would work.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    reply.ok = curl_easy_perform(curl) == CURLE_OK;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    // Status and headers belong to the handle and must be read before the cleanup.
    reply.retry_after = RetryAfterHeader(curl);
    curl_easy_cleanup(curl);
    return reply;
}

}  // namespace

// Several threads may get here; call_once makes the later ones wait until the first has finished
// the setup.
void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void ConfigureMapTransfer(void* curl, const std::string& url, const std::string& referer,
                          const TransferLimits& limits, std::vector<uint8_t>* body) {
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HEADER, 0L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, body);
    curl_easy_setopt(curl, CURLOPT_REFERER, referer.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count()));
    const auto stall_s = static_cast<long>(limits.stall_time.count());
    if (limits.stall_bytes > 0 && stall_s > 0) {
        // libcurl takes a rate, not an amount: the firmware's 1024 bytes in 30 s become 34 bytes
        // per second. At least 1 is kept, because a rate of 0 would switch the stall check off.
        const long per_second = std::max(1L, static_cast<long>(limits.stall_bytes) / stall_s);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, per_second);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, stall_s);
    }
    // Time limits must not use signals on a worker thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
}

// Each text falls back to its default separately, so one setting can be changed alone.
MapService MapService::Load(SettingsAccess& settings) {
    MapService s;
    s.satellite_host = settings.LoadText("Map_sat_host", "khm{n}.google.com");
    s.overlay_host = settings.LoadText("Map_overlay_host", "mt{n}.google.com");
    s.service_page = settings.LoadText("Map_service_page", "https://maps.google.com/");
    s.version_domain = settings.LoadText("Map_version_domain", "khms0.google.com");
    s.referer = settings.LoadText("Map_referer", "https://maps.google.com/");
    return s;
}

std::string TileUrl(TileLayer layer, TileAddress t, const std::string& map_version,
                    const MapService& s) {
    const int64_t x = t.x;
    const int64_t y = t.y;
    // The second % keeps negative sums in range: x = -1, y = 0 gives server 3 rather than -1. For
    // x = 5, y = 7 the sum is 19, again server 3.
    const int64_t n = ((x + 2 * y) % 4 + 4) % 4;
    // 0 to 7 letters of the signature: x = 5, y = 7 gives 22 % 8 = 6, so "Galile".
    const auto letters = static_cast<size_t>(((3 * x + y) % 8 + 8) % 8);
    const std::string signature(kSignature.substr(0, letters));
    // Exactly the five-digit values of y get an extra, empty "&s=" between x and y.
    const std::string s_rule = y >= 10000 && y < 100000 ? "&s=" : "";
    std::string url = "http://";
    if (layer == TileLayer::kSatellite) {
        // Only satellite URLs carry the version read from the page; overlay URLs use the constant
        // above.
        url += HostNumber(s.satellite_host, n) + "/kh/v=" + map_version;
    } else {
        url += HostNumber(s.overlay_host, n) + "/vt/lyrs=h@" + kOverlayVersion;
    }
    url += "&hl=ru&x=" + std::to_string(x) + s_rule + "&y=" + std::to_string(y) +
           "&z=" + std::to_string(t.z) + "&s=" + signature;
    return url;
}

bool LooksLikeJfif(std::span<const uint8_t> body) {
    // The size test comes first and keeps the indexes within the body.
    return body.size() > 100 && body[6] == 'J' && body[7] == 'F' && body[8] == 'I';
}

bool LooksLikePng(std::span<const uint8_t> body) {
    return body.size() > 100 && body[1] == 'P' && body[2] == 'N' && body[3] == 'G';
}

bool AcceptableTile(TileLayer layer, std::span<const uint8_t> body) {
    const bool marked = layer == TileLayer::kSatellite ? LooksLikeJfif(body) : LooksLikePng(body);
    // The picture's header is examined only once the marker has matched.
    return marked && HasTileSize(layer, body);
}

std::optional<std::chrono::seconds> ParseRetryAfter(std::string_view value) {
    constexpr std::string_view kBlank = " \t";
    const size_t first = value.find_first_not_of(kBlank);
    if (first == std::string_view::npos) return std::nullopt;
    // Trims both ends: for "  120 " first is 2 and the last digit is at 4, so three characters
    // remain.
    value = value.substr(first, value.find_last_not_of(kBlank) - first + 1);
    // A sign, a decimal point or an HTTP date fails here and counts as no header at all.
    if (!std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    // More digits than fit are simply a very long wait.
    if (value.size() > 9) return std::chrono::seconds(999999999);
    // At most nine digits are left, so the sum can't overflow.
    int64_t seconds = 0;
    for (char c : value) seconds = seconds * 10 + (c - '0');
    return std::chrono::seconds(seconds);
}

std::optional<std::chrono::seconds> RetryAfterHeader(void* curl) {
    curl_header* header = nullptr;
    // Index 0 takes the first such header, and request -1 means the last one made, so headers of
    // earlier redirects are ignored.
    if (curl_easy_header(curl, "Retry-After", 0, CURLH_HEADER, -1, &header) != CURLHE_OK) {
        return std::nullopt;
    }
    // The value is parsed at once because the text belongs to the handle and goes away with it.
    return ParseRetryAfter(header->value);
}

std::optional<std::string> ParseMapVersion(std::string_view page, std::string_view marker) {
    // An empty marker would match at the very start of the page.
    if (marker.empty()) return std::nullopt;
    const size_t at = page.find(marker);
    if (at == std::string_view::npos) return std::nullopt;
    // The leading decimal number of the next 10 characters, read as a
    // settings load reads one; 0 when there is none.
    return std::to_string(LeadingInt(std::string(page.substr(at + marker.size(), 10))));
}

std::string MapVersionMarker(const MapService& s) { return s.version_domain + "/kh?v="; }

// Starts no transfer on worker_; the thread is launched by Start.
TileDownloader::TileDownloader(TileCache& cache, std::string firmware_path, TransferLimits limits,
                               TransferLimits firmware_limits, Now now)
    : firmware_path_(std::move(firmware_path)),
      limits_(limits),
      firmware_limits_(firmware_limits),
      tiles_(std::make_unique<ViewTileFetcher>(cache, limits, std::move(now))) {
    InitCurlOnce();
}

TileDownloader::~TileDownloader() {
    Cancel();
    // Destroying a thread that is still joinable would end the program. The cancel flag set just
    // before keeps this wait short.
    if (worker_.joinable()) worker_.join();
}

void TileDownloader::SetService(MapService s) {
    // Ignored without notice while anything runs, because the worker reads service_ without a
    // lock.
    if (Idle() && TilesIdle()) service_ = std::move(s);
}

void TileDownloader::SetTileArrived(TileArrived f) { tiles_->SetTileArrived(std::move(f)); }

std::string TileDownloader::map_version() const {
    // Returns a copy made under the lock, as Finish may replace the text on the worker thread.
    std::lock_guard lock(version_mutex_);
    return map_version_;
}

int TileDownloader::RequestTiles(std::span<const std::pair<TileLayer, TileAddress>> tiles,
                                 bool load_map) {
    if (!map_version_known() || !load_map) return 0;
    // Read once, so all tiles of this call ask for the same imagery version.
    const std::string version = map_version();
    std::vector<ViewTileJob> jobs;
    for (const auto& [layer, t] : tiles) {
        jobs.push_back({0, layer, t, TileUrl(layer, t, version, service_)});
    }
    return tiles_->Want(std::move(jobs), service_.referer);
}

void TileDownloader::OnViewTiles(std::span<const TileAddress> view, int64_t centre_x,
                                 int64_t centre_y) {
    tiles_->SetView(view, centre_x, centre_y);
}

void TileDownloader::Cancel() {
    // Only raises the flag and doesn't wait: OnProgress sees it at its next call and ends the
    // transfer, which Work then reports as failed.
    cancel_ = true;
    tiles_->Cancel();
}

bool TileDownloader::TilesIdle() const { return tiles_->Idle(); }

void TileDownloader::FetchMapVersion() {
    // Cleared before the start so that a poller doesn't take the previous result for this one.
    download_result = kDownloadPending;
    Start(kDownloadVersionPage, service_.service_page);
}

void TileDownloader::StartDownload(uint8_t kind, std::string url) {
    if (kind != kDownloadFirmware && kind != kDownloadVersionPage) {
        // Tiles are queued through RequestTiles; anything else cannot be finished.
        download_result = kDownloadFailed;
        // download_kind is left alone, so the downloader stays idle and the caller sees the
        // failure at once.
        return;
    }
    download_result = kDownloadPending;
    Start(kind, std::move(url));
}

// Call only while idle: the worker reads request_url_ without a lock, and the join would block the
// caller until a running transfer ended. Assigning to a thread not yet joined would end the
// program.
void TileDownloader::Start(uint8_t kind, std::string url) {
    // The previous worker has set download_kind to 0 as its last step, so
    // this join returns at once.
    if (worker_.joinable()) worker_.join();
    request_url_ = std::move(url);
    received_ = 0;
    expected_ = -1;
    // Clears an earlier Cancel, which would otherwise end this transfer at its first progress
    // call.
    cancel_ = false;
    download_kind = kind;
    // Launched last: creating the thread is what makes the fields set above visible to it.
    worker_ = std::thread(&TileDownloader::Work, this);
}

void TileDownloader::Work() {
    if (download_kind.load() == kDownloadIdle) return;
    download_result = kDownloadPending;
    const uint8_t kind = download_kind.load();
    const Reply reply = Transfer(request_url_, service_.referer,
                                 kind == kDownloadFirmware ? firmware_limits_ : limits_,
                                 {received_, expected_, cancel_});
    // An error page is a failed download of a file or page.
    if (!reply.ok || reply.status >= 400) {
        download_result = kDownloadFailed;
    } else {
        Finish(reply.body);
    }
    // The last step: the window thread may start the next transfer.
    download_kind = kDownloadIdle;
}

// Ends every successful transfer.
void TileDownloader::Finish(const std::vector<uint8_t>& body) {
    if (download_kind.load() == kDownloadFirmware) {
        std::string error;
        const bool written = WriteFileAtomically(firmware_path_, body, &error);
        // The error text is dropped; the window learns only that writing failed.
        download_result = written ? kDownloadDone : kDownloadFailed;
        return;
    }
    // Views the bytes in place without copying; body outlives the view.
    const std::string_view page(reinterpret_cast<const char*>(body.data()), body.size());
    if (auto version = ParseMapVersion(page, MapVersionMarker(service_))) {
        {
            std::lock_guard lock(version_mutex_);
            map_version_ = *version;
        }
        // Set after the text, so a thread that sees the version as known doesn't read the initial
        // "0" in its place.
        version_known_ = true;
    }
    // A page without the marker still counts as done. The earlier version, if there was one, stays
    // in use, so callers must ask map_version_known() rather than rely on this result.
    download_result = kDownloadDone;
}

}  // namespace sky
