/*
 * Keeps the tile jobs of a map view in two lists and chooses which one goes next. Want adds a job
 * to queued_, Take moves it to in_flight_, and Ended removes it and reports the outcome to
 * backoff_, which Want and Take both consult. Distances are worked out at each Take, so a moved
 * centre reorders the queue without sorting.
 */
#include "platform/view_fetch_queue.h"

#include <algorithm>
#include <tuple>

namespace sky {
namespace {

constexpr int64_t kTileSide = 256;

auto Is(TileLayer layer, TileAddress t) {
    // Compares layer and tile but not the URL, so the same tile under another URL still counts as
    // listed.
    return [layer, t](const ViewTileJob& j) { return j.layer == layer && j.tile == t; };
}

}  // namespace

void ViewFetchQueue::SetView(std::span<const TileAddress> view, int64_t centre_x,
                             int64_t centre_y) {
    centre_x_ = centre_x;
    centre_y_ = centre_y;
    // Jobs already in flight stay, even when their tile has left the view.
    std::erase_if(queued_, [&](const ViewTileJob& j) {
        return std::find(view.begin(), view.end(), j.tile) == view.end();
    });
    backoff_.ForgetOutside(view);
}

bool ViewFetchQueue::Want(TileLayer layer, TileAddress t, std::string url, TimePoint now) {
    if (Listed(layer, t) || !backoff_.MayRequest(layer, t, now)) return false;
    queued_.push_back({next_id_++, layer, t, std::move(url)});
    return true;
}

std::optional<ViewTileJob> ViewFetchQueue::Take(TimePoint now) {
    // The nine tiles of a view make a short list: a plain scan for the
    // nearest that may go, past any that still waits (a server's pause holds
    // them all).
    auto next = queued_.end();
    for (auto it = queued_.begin(); it != queued_.end(); ++it) {
        if (!backoff_.MayRequest(it->layer, it->tile, now)) continue;
        // The layer breaks a tie between equal distances, and with the strict comparison the job
        // queued earlier wins when both are equal.
        if (next == queued_.end() || std::tuple(Distance(it->tile), it->layer) <
                                         std::tuple(Distance(next->tile), next->layer)) {
            next = it;
        }
    }
    if (next == queued_.end()) return std::nullopt;
    ViewTileJob job = std::move(*next);
    queued_.erase(next);
    // Copied, not moved, because the caller needs the job as well and Ended looks it up here
    // later.
    in_flight_.push_back(job);
    return job;
}

std::optional<ViewTileJob> ViewFetchQueue::InFlight(int64_t id) const {
    const auto it = std::find_if(in_flight_.begin(), in_flight_.end(),
                                 [id](const ViewTileJob& j) { return j.id == id; });
    if (it == in_flight_.end()) return std::nullopt;
    return *it;
}

void ViewFetchQueue::Ended(int64_t id, bool stored, long status,
                           std::optional<std::chrono::seconds> retry_after, TimePoint now) {
    const std::optional<ViewTileJob> job = InFlight(id);
    // A transfer forgotten by Clear ends here without being counted as a failure.
    if (!job) return;
    std::erase_if(in_flight_, [id](const ViewTileJob& j) { return j.id == id; });
    if (stored) {
        backoff_.Stored(job->layer, job->tile);
    } else {
        backoff_.Failed(job->layer, job->tile, status, retry_after, now);
    }
}

void ViewFetchQueue::Clear() {
    // The backoff and next_id_ are kept: failed tiles still wait, and an old transfer's id can't
    // match a new job.
    queued_.clear();
    in_flight_.clear();
}

int64_t ViewFetchQueue::Distance(TileAddress t) const {
    const int64_t world = kTileSide << t.z;
    // The remainder keeps its sign, hence a correction on each side. At zoom 3 the world is 2048
    // wide; tile 7 has its middle at 1920, so from centre 100 dx is 1820, which becomes -228.
    int64_t dx = (kTileSide * t.x + kTileSide / 2 - centre_x_) % world;
    if (dx > world / 2) dx -= world;
    if (dx < -world / 2) dx += world;
    const int64_t dy = kTileSide * t.y + kTileSide / 2 - centre_y_;
    return dx * dx + dy * dy;
}

bool ViewFetchQueue::Listed(TileLayer layer, TileAddress t) const {
    return std::any_of(queued_.begin(), queued_.end(), Is(layer, t)) ||
           std::any_of(in_flight_.begin(), in_flight_.end(), Is(layer, t));
}

}  // namespace sky
