#include "platform/area_downloader.h"

#include <curl/curl.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

namespace sky {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How often the worker looks at the cancel flag while it waits.
constexpr milliseconds kPollStep{100};
constexpr long kHttpOk = 200;
constexpr long kTooManyRequests = 429;
constexpr long kUnavailable = 503;

// How one transfer ended.
struct Outcome {
    bool answered = false;  // libcurl finished it (any HTTP status)
    long status = 0;
    std::optional<std::chrono::seconds> retry_after;
};

}  // namespace

// The state of one run, on the worker thread only.
class AreaDownloader::Run {
public:
    Run(AreaDownloader& owner, MapService service, std::optional<TileSource> source)
        : owner_(owner),
          service_(std::move(service)),
          source_(std::move(source)),
          multi_(curl_multi_init()) {
        if (source_) {
            auto parsed = ParseUrlTemplate(source_->url_template, source_->servers);
            if (auto* url = std::get_if<UrlTemplate>(&parsed)) url_ = std::move(*url);
        }
    }

    ~Run() {
        // Transfers still going (a cancel) are dropped; their tiles stay queued.
        for (auto& [curl, transfer] : active_) {
            curl_multi_remove_handle(multi_, curl);
            curl_easy_cleanup(curl);
        }
        curl_multi_cleanup(multi_);
    }

    AreaRunState Go(std::string version) {
        if (multi_ == nullptr || (source_ && !url_)) return AreaRunState::kFailed;
        // An added source's URL needs no imagery version.
        if (version.empty() && !source_) {
            std::optional<std::string> read = ReadVersion();
            if (Cancelled()) return AreaRunState::kCancelled;
            if (!read) return AreaRunState::kNoVersion;
            version = std::move(*read);
        }
        version_ = std::move(version);
        for (QueuedTile& q : owner_.queue_->Load()) {
            // A tile given up in an earlier run gets its tries afresh.
            if (q.tries >= owner_.options_.max_tries) q.tries = 0;
            pending_.push_back(q);
        }
        owner_.progress_.total = static_cast<int64_t>(pending_.size());
        while (!Cancelled()) {
            StartTransfers();
            if (active_.empty() && pending_.empty()) return AreaRunState::kFinished;
            Pump([this](CURL* curl, const Outcome& outcome) { Finish(curl, outcome); });
        }
        return AreaRunState::kCancelled;
    }

private:
    struct Transfer {
        QueuedTile tile;
        std::vector<uint8_t> body;
    };

    bool Cancelled() const { return owner_.cancel_.load(); }

    // The imagery version from the service page, as the tile downloader reads it.
    std::optional<std::string> ReadVersion() {
        CURL* curl = curl_easy_init();
        if (curl == nullptr) return std::nullopt;
        Transfer& page = active_[curl];
        ConfigureMapTransfer(curl, service_.service_page, service_.referer, owner_.options_.limits,
                             &page.body);
        curl_multi_add_handle(multi_, curl);
        std::optional<Outcome> ended;
        while (!ended && !Cancelled()) {
            Pump([&ended](CURL*, const Outcome& outcome) { ended = outcome; });
        }
        if (!ended) return std::nullopt;  // cancelled: the destructor drops the transfer
        const std::vector<uint8_t> body = std::move(active_[curl].body);
        active_.erase(curl);
        curl_easy_cleanup(curl);
        if (!ended->answered || ended->status >= 400) return std::nullopt;
        return ParseMapVersion(
            std::string_view(reinterpret_cast<const char*>(body.data()), body.size()),
            MapVersionMarker(service_));
    }

    // Starts transfers up to the limit, unless the server asked for a pause.
    // Tiles that are cached meanwhile leave the queue without a transfer.
    void StartTransfers() {
        const auto now = Clock::now();
        owner_.progress_.waiting_s =
            now < resume_at_
                ? static_cast<int32_t>(
                      std::chrono::ceil<std::chrono::seconds>(resume_at_ - now).count())
                : 0;
        while (static_cast<int>(active_.size()) < owner_.options_.max_transfers &&
               !pending_.empty() && Clock::now() >= resume_at_) {
            const QueuedTile q = pending_.front();
            pending_.pop_front();
            if (Cached(q.tile)) {
                owner_.queue_->Remove(q.id);
                ++owner_.progress_.done;
                continue;
            }
            CURL* curl = curl_easy_init();
            if (curl == nullptr) {
                Retry(q, Outcome{});
                continue;
            }
            Transfer& transfer = active_[curl];
            transfer.tile = q;
            ConfigureMapTransfer(curl,
                                 url_ ? ExpandUrl(*url_, q.tile.tile)
                                      : TileUrl(q.tile.layer, q.tile.tile, version_, service_),
                                 url_ ? std::string() : service_.referer, owner_.options_.limits,
                                 &transfer.body);
            curl_multi_add_handle(multi_, curl);
        }
    }

    // Moves the transfers on, hands each one that ended to `ended`, then waits
    // for network activity, at most one poll step (less when a pause ends
    // sooner).
    void Pump(const std::function<void(CURL*, const Outcome&)>& ended) {
        int running = 0;
        curl_multi_perform(multi_, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            CURL* curl = message->easy_handle;
            Outcome outcome;
            outcome.answered = message->data.result == CURLE_OK;
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &outcome.status);
            outcome.retry_after = RetryAfterHeader(curl);
            curl_multi_remove_handle(multi_, curl);
            ended(curl, outcome);
        }
        auto wait = kPollStep;
        const auto now = Clock::now();
        if (now < resume_at_) {
            wait = std::min(wait, std::chrono::ceil<milliseconds>(resume_at_ - now));
        }
        curl_multi_poll(multi_, nullptr, 0, static_cast<int>(wait.count()), nullptr);
    }

    void Finish(CURL* curl, const Outcome& outcome) {
        auto node = active_.extract(curl);
        curl_easy_cleanup(curl);
        Transfer& t = node.mapped();
        owner_.progress_.bytes += static_cast<int64_t>(t.body.size());
        const TileLayer layer = t.tile.tile.layer;
        if (outcome.answered && outcome.status == kHttpOk &&
            Store(layer, t.tile.tile.tile, t.body)) {
            // Stored first, then taken off the queue: a crash in between only
            // leaves a queued tile that the next run finds cached.
            owner_.queue_->Remove(t.tile.id);
            ++owner_.progress_.done;
            next_pause_ = owner_.options_.first_pause;
            return;
        }
        Retry(t.tile, outcome);
    }

    // A failed try: counted in the queue, and the tile goes to the back of
    // the line or, after its last try, is given up for this run.
    void Retry(QueuedTile q, const Outcome& outcome) {
        const bool refused = outcome.status == kTooManyRequests || outcome.status == kUnavailable;
        if (!outcome.answered || refused) Pause(outcome.retry_after);
        ++q.tries;
        owner_.queue_->SetTries(q.id, q.tries);
        if (q.tries >= owner_.options_.max_tries) {
            ++owner_.progress_.failed;
        } else {
            pending_.push_back(q);
        }
    }

    // No new transfer until the server's Retry-After has passed, or else a
    // pause that doubles with each refusal (not while one is running already).
    void Pause(std::optional<std::chrono::seconds> retry_after) {
        const auto now = Clock::now();
        if (retry_after) {
            const auto asked =
                std::min<milliseconds>(*retry_after, owner_.options_.longest_retry_after);
            resume_at_ = std::max(resume_at_, now + asked);
        } else if (now >= resume_at_) {
            resume_at_ = now + next_pause_;
            next_pause_ = std::min(2 * next_pause_, owner_.options_.longest_pause);
        }
    }

    bool Cached(const OfflineTile& t) {
        if (source_) return owner_.sources_.FindTile(source_->id, t.tile) >= 0;
        return owner_.cache_.HasTile(t.layer, t.tile);
    }

    // An added source's answers may be PNG or JPEG, whatever it was said to send.
    bool Store(TileLayer layer, TileAddress t, const std::vector<uint8_t>& body) {
        if (source_) return MapTileFormat(body) && owner_.sources_.StoreTile(source_->id, t, body);
        return AcceptableTile(layer, body) && owner_.cache_.StoreTile(layer, t, body);
    }

    AreaDownloader& owner_;
    const MapService service_;
    const std::optional<TileSource> source_;
    std::optional<UrlTemplate> url_;
    CURLM* const multi_;
    std::string version_;
    std::deque<QueuedTile> pending_;
    std::map<CURL*, Transfer> active_;  // node-based: bodies stay put while libcurl writes
    Clock::time_point resume_at_{};
    milliseconds next_pause_ = owner_.options_.first_pause;
};

AreaDownloader::AreaDownloader(SettingsStore& store, AreaDownloadOptions options)
    : store_(store),
      options_(options),
      close_hook_(store.AddCloseHook([this] {
          Cancel();
          Wait();
      })),
      cache_(store),
      sources_(store),
      queue_(std::in_place, store) {
    InitCurlOnce();
}

AreaDownloader::~AreaDownloader() {
    Cancel();
    Wait();
    store_.RemoveCloseHook(close_hook_);
}

bool AreaDownloader::Start(MapService service, std::string map_version,
                           std::optional<TileSource> source) {
    if (Running()) return false;
    Wait();
    queue_.emplace(store_, source ? source->id : kBuiltInSource);
    cancel_ = false;
    progress_.total = 0;
    progress_.done = 0;
    progress_.failed = 0;
    progress_.bytes = 0;
    progress_.waiting_s = 0;
    progress_.state = AreaRunState::kRunning;
    worker_ = std::thread(&AreaDownloader::Work, this, std::move(service), std::move(map_version),
                          std::move(source));
    return true;
}

void AreaDownloader::Cancel() { cancel_ = true; }

void AreaDownloader::Wait() {
    if (worker_.joinable()) worker_.join();
}

void AreaDownloader::Work(MapService service, std::string map_version,
                          std::optional<TileSource> source) {
    AreaRunState end;
    {
        Run run(*this, std::move(service), std::move(source));
        end = run.Go(std::move(map_version));
    }
    progress_.waiting_s = 0;
    progress_.state = end;
}

}  // namespace sky
