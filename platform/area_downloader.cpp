#include "platform/area_downloader.h"

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/parallel_transfers.h"

namespace sky {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How often the worker looks at the cancel flag while it waits.
constexpr milliseconds kPollStep{100};
constexpr long kHttpOk = 200;
constexpr long kTooManyRequests = 429;
constexpr long kUnavailable = 503;
// The tag of the service page's transfer; tiles go by their queue ids.
constexpr int64_t kPageTag = -1;

}  // namespace

// The state of one run, on the worker thread only.
class AreaDownloader::Run {
public:
    Run(AreaDownloader& owner, MapService service, std::optional<TileSource> source)
        : owner_(owner),
          service_(std::move(service)),
          source_(std::move(source)),
          transfers_(owner.options_.max_transfers) {
        if (source_) {
            auto parsed = ParseUrlTemplate(source_->url_template, source_->servers);
            if (auto* url = std::get_if<UrlTemplate>(&parsed)) url_ = std::move(*url);
        }
    }

    AreaRunState Go(std::string version) {
        if (!transfers_.Usable() || (source_ && !url_)) return AreaRunState::kFailed;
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
            if (transfers_.Empty() && pending_.empty()) return AreaRunState::kFinished;
            Pump([this](int64_t tag, TransferEnd end) { Finish(tag, end); });
        }
        // Transfers still going are dropped with the run; their tiles stay queued.
        return AreaRunState::kCancelled;
    }

private:
    bool Cancelled() const { return owner_.cancel_.load(); }

    // The imagery version from the service page, as the tile downloader reads it.
    std::optional<std::string> ReadVersion() {
        if (!transfers_.Start(kPageTag, service_.service_page, service_.referer,
                              owner_.options_.limits)) {
            return std::nullopt;
        }
        std::optional<TransferEnd> ended;
        while (!ended && !Cancelled()) {
            Pump([&ended](int64_t, TransferEnd end) { ended = std::move(end); });
        }
        if (!ended || !ended->answered || ended->status >= 400) return std::nullopt;
        return ParseMapVersion(std::string_view(reinterpret_cast<const char*>(ended->body.data()),
                                                ended->body.size()),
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
        while (!transfers_.Full() && !pending_.empty() && Clock::now() >= resume_at_) {
            const QueuedTile q = pending_.front();
            pending_.pop_front();
            if (Cached(q.tile)) {
                owner_.queue_->Remove(q.id);
                ++owner_.progress_.done;
                continue;
            }
            const std::string url = url_ ? ExpandUrl(*url_, q.tile.tile)
                                         : TileUrl(q.tile.layer, q.tile.tile, version_, service_);
            if (!transfers_.Start(q.id, url, url_ ? std::string() : service_.referer,
                                  owner_.options_.limits)) {
                Retry(q, TransferEnd{});
                continue;
            }
            in_flight_[q.id] = q;
        }
    }

    // Moves the transfers on, then waits for network activity, at most one
    // poll step (less when a pause ends sooner).
    void Pump(const ParallelTransfers::Ended& ended) {
        auto wait = kPollStep;
        const auto now = Clock::now();
        if (now < resume_at_) {
            wait = std::min(wait, std::chrono::ceil<milliseconds>(resume_at_ - now));
        }
        transfers_.Pump(ended, wait);
    }

    void Finish(int64_t tag, const TransferEnd& end) {
        auto node = in_flight_.extract(tag);
        if (node.empty()) return;
        const QueuedTile& q = node.mapped();
        owner_.progress_.bytes += static_cast<int64_t>(end.body.size());
        if (end.answered && end.status == kHttpOk && Store(q.tile.layer, q.tile.tile, end.body)) {
            // Stored first, then taken off the queue: a crash in between only
            // leaves a queued tile that the next run finds cached.
            owner_.queue_->Remove(q.id);
            ++owner_.progress_.done;
            next_pause_ = owner_.options_.first_pause;
            return;
        }
        Retry(q, end);
    }

    // A failed try: counted in the queue, and the tile goes to the back of
    // the line or, after its last try, is given up for this run.
    void Retry(QueuedTile q, const TransferEnd& end) {
        const bool refused = end.status == kTooManyRequests || end.status == kUnavailable;
        if (!end.answered || refused) Pause(end.retry_after);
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
    ParallelTransfers transfers_;
    std::string version_;
    std::deque<QueuedTile> pending_;
    std::map<int64_t, QueuedTile> in_flight_;  // by queue id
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
