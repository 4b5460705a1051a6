#pragma once
// A few map transfers at once with libcurl's multi interface, for the offline
// area downloader and the view's tile fetcher: each transfer has the map
// transfer options and time limits, and each one that ends is handed over
// with its HTTP status, its Retry-After and its body. One thread drives it;
// Wake may be called from any thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/tile_downloader.h"

namespace sky {

// Transfers at once, to one tile server.
constexpr int kMaxParallelTransfers = 4;

// How one transfer ended.
struct TransferEnd {
    bool answered = false;  // libcurl finished it (any HTTP status)
    long status = 0;        // HTTP status of the last answer, 0 without one
    std::optional<std::chrono::seconds> retry_after;
    std::vector<uint8_t> body;
};

class ParallelTransfers {
public:
    // Called with the tag given to Start.
    using Ended = std::function<void(int64_t tag, TransferEnd end)>;

    explicit ParallelTransfers(int max_transfers = kMaxParallelTransfers);
    // Transfers still going are dropped.
    ~ParallelTransfers();
    ParallelTransfers(const ParallelTransfers&) = delete;
    ParallelTransfers& operator=(const ParallelTransfers&) = delete;

    // False when libcurl could not set up its multi handle.
    bool Usable() const { return multi_ != nullptr; }
    bool Full() const { return static_cast<int>(active_.size()) >= max_transfers_; }
    bool Empty() const { return active_.empty(); }

    // Starts one transfer; false when no easy handle could be had.
    bool Start(int64_t tag, const std::string& url, const std::string& referer,
               const TransferLimits& limits);
    // Moves the transfers on and hands each one that ended to `ended`; when
    // none ended, waits for network activity or a Wake, at most `wait`.
    void Pump(const Ended& ended, std::chrono::milliseconds wait);
    // Drops every running transfer.
    void DropAll();
    // Ends the current or next wait of Pump at once; any thread.
    void Wake();

private:
    struct Transfer {
        int64_t tag = 0;
        std::vector<uint8_t> body;
    };

    const int max_transfers_;
    void* const multi_;                  // CURLM
    std::map<void*, Transfer> active_;  // node-based: bodies stay put while libcurl writes
};

}  // namespace sky
