/*
 * Fetches map tiles one at a time on a worker thread and stores those whose body is recognised as
 * a tile. RequestTile starts a worker only when idle. Work leaves its result under the mutex and
 * clears busy_ last, and a later call from the window's side passes that result to the backoff
 * through NoteOutcome. The worker therefore never touches the backoff itself.
 */
#include "platform/source_downloader.h"

#include <curl/curl.h>

#include <vector>

#include "base/suite_version.h"

namespace sky {
namespace {

// Tile servers that publish a usage policy ask for a name they can tell apart.
const std::string kUserAgent = std::string("skyconsole/") + kSuiteVersion;

// A result other than 0 makes curl abort the transfer, so a Cancel takes effect at the next
// progress call.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(user)->load() ? 1 : 0;
}

}  // namespace

std::string NotATileText(const std::string& source_name) {
    return "Source " + source_name + " returned something that is not a map tile";
}

SourceTileDownloader::SourceTileDownloader(MapSources& sources, TransferLimits limits, Now now)
    : sources_(sources), limits_(limits), now_(std::move(now)) {
    InitCurlOnce();
}

SourceTileDownloader::~SourceTileDownloader() {
    // Cancelling first keeps the join short. A finished worker must be joined too, since
    // destroying a joinable thread ends the program.
    Cancel();
    if (worker_.joinable()) worker_.join();
}

bool SourceTileDownloader::SetSource(const TileSource& source) {
    if (!Idle()) return false;
    // Takes in the last result before the backoff is replaced; otherwise a failure of the old
    // source would count against the new one.
    NoteOutcome();
    backoff_.emplace();  // another server: its own refusals
    // Cleared before the checks, so a refused source leaves none set and RequestTile declines. A
    // call refused for being busy keeps the old source.
    source_.reset();
    url_.reset();
    if (source.Imported()) return false;
    auto parsed = ParseUrlTemplate(source.url_template, source.servers);
    if (!std::holds_alternative<UrlTemplate>(parsed)) return false;
    url_ = std::get<UrlTemplate>(std::move(parsed));
    source_ = source;
    return true;
}

void SourceTileDownloader::SetTileArrived(TileArrived f) {
    // Ignored during a transfer, because the worker reads the callback without a lock.
    if (Idle()) tile_arrived_ = std::move(f);
}

bool SourceTileDownloader::RequestTile(TileAddress t, bool load_map) {
    if (!Idle()) return false;
    NoteOutcome();
    if (!source_ || !source_->Covers(t.z) || download_ticks <= 2 || !load_map) return false;
    // NoteOutcome files results under this same layer; the two must match or the backoff would
    // never apply.
    if (!backoff_->MayRequest(TileLayer::kSatellite, t, now_())) return false;
    download_ticks = 0;
    // The previous worker is already done or about to return, but assigning over a joinable thread
    // would end the program.
    if (worker_.joinable()) worker_.join();
    cancel_ = false;
    // Set before the thread starts: set afterwards, it could overwrite the worker's own false and
    // leave the downloader busy for good.
    busy_ = true;
    worker_ = std::thread(&SourceTileDownloader::Work, this, ExpandUrl(*url_, t), t);
    return true;
}

void SourceTileDownloader::OnViewTiles(std::span<const TileAddress> view) {
    // Comes first, so that a fresh failure of a tile already out of view is forgotten in the same
    // call.
    NoteOutcome();
    backoff_->ForgetOutside(view);
}

std::optional<std::string> SourceTileDownloader::TakeReport() {
    std::lock_guard lock(mutex_);
    std::optional<std::string> report;
    report.swap(report_);
    return report;
}

void SourceTileDownloader::NoteOutcome() {
    std::optional<Outcome> outcome;
    {
        std::lock_guard lock(mutex_);
        outcome.swap(outcome_);
    }
    if (!outcome) return;
    if (outcome->stored) {
        backoff_->Stored(TileLayer::kSatellite, outcome->tile);
    } else {
        backoff_->Failed(TileLayer::kSatellite, outcome->tile, outcome->status,
                         outcome->retry_after, outcome->ended_at);
    }
}

void SourceTileDownloader::Work(std::string url, TileAddress t) {
    // The source is set only while idle, so it stays as it is meanwhile.
    const TileSource& source = *source_;
    std::vector<uint8_t> body;
    // Starts as a failure with status 0, which is what remains when curl gives no handle.
    Outcome outcome{t, false, 0, std::nullopt, {}};
    bool answered = false;
    if (CURL* curl = curl_easy_init()) {
        ConfigureMapTransfer(curl, url, "", limits_, &body);
        curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent.c_str());
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &cancel_);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        answered = curl_easy_perform(curl) == CURLE_OK;
        // The status and headers belong to the handle, so they are read before it is cleaned up.
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &outcome.status);
        outcome.retry_after = RetryAfterHeader(curl);
        curl_easy_cleanup(curl);
    }
    const bool success = answered && outcome.status >= 200 && outcome.status < 300;
    if (success && !MapTileFormat(body)) {
        // Most likely a login page, an error text or another kind of tile:
        // said once per source, so a wrong template is noticed.
        std::lock_guard lock(mutex_);
        // reported_ outlives a change of source, so coming back to one does not report it again.
        if (reported_.insert(source.id).second) report_ = NotATileText(source.name);
    } else if (success && sources_.StoreTile(source.id, t, body)) {
        // A tile that could not be stored stays a failure and goes to the backoff as one.
        outcome.stored = true;
        if (tile_arrived_) tile_arrived_(source.id, t);
    }
    outcome.ended_at = now_();
    {
        std::lock_guard lock(mutex_);
        outcome_ = outcome;
    }
    // Last of all: whoever sees the downloader idle then finds the outcome already in place.
    busy_ = false;
}

}  // namespace sky
