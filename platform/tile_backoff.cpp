/*
 * Keeps a list of failed tiles, each with its own earliest retry time, plus one time before which
 * the server gets no request for any tile. Failed lengthens the waits, Stored and ForgetOutside
 * drop entries, and MayRequest needs both times to have passed.
 */
#include "platform/tile_backoff.h"

#include <algorithm>

namespace sky {
namespace {

constexpr long kTooManyRequests = 429;
constexpr long kUnavailable = 503;

}  // namespace

void TileBackoff::Failed(TileLayer layer, TileAddress t, long status,
                         std::optional<std::chrono::seconds> retry_after, TimePoint now) {
    auto it = std::find_if(entries_.begin(), entries_.end(), Is(layer, t));
    Entry& entry = it != entries_.end() ? *it : entries_.emplace_back(Entry{layer, t, 0, {}});
    // The wait doubles from the first one; the shift stops well before it
    // could overflow, as the longest wait is reached long before.
    const int doublings = std::min(entry.failures, 30);
    ++entry.failures;
    // With the default options the first failure waits 2 s and the eighth 256 s; the ninth would
    // be 512 s and is cut to 300 s.
    const auto wait = std::min<std::chrono::milliseconds>(
        options_.first_wait * (int64_t{1} << doublings), options_.longest_wait);
    entry.next_try = now + wait;
    if (status == kTooManyRequests || status == kUnavailable) {
        const auto asked = retry_after ? std::min<std::chrono::milliseconds>(
                                             *retry_after, options_.longest_retry_after)
                                       : wait;
        // max keeps a shorter answer from ending an earlier, longer pause. On a tile's fourth
        // failure with Retry-After 10, the server is free after 10 s but this tile waits its 16 s.
        server_free_at_ = std::max(server_free_at_, now + asked);
        entry.next_try = std::max(entry.next_try, server_free_at_);
    }
}

void TileBackoff::Stored(TileLayer layer, TileAddress t) { std::erase_if(entries_, Is(layer, t)); }

bool TileBackoff::MayRequest(TileLayer layer, TileAddress t, TimePoint now) const {
    if (now < server_free_at_) return false;
    const auto it = std::find_if(entries_.begin(), entries_.end(), Is(layer, t));
    return it == entries_.end() || now >= it->next_try;
}

// Compares addresses only, so a visible tile keeps its entries for both layers. The server's pause
// survives even an empty view.
void TileBackoff::ForgetOutside(std::span<const TileAddress> view) {
    std::erase_if(entries_, [&](const Entry& e) {
        return std::find(view.begin(), view.end(), e.tile) == view.end();
    });
}

}  // namespace sky
