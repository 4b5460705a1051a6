/*
 * Runs several HTTP transfers on one curl multi handle, with active_ holding each one's tag and
 * body under its easy handle. Start adds an entry whose body curl fills while Pump steps the
 * transfers; Pump then takes out each finished one and passes its result to the callback. Start
 * does not check the limit itself, so a caller asks Full first.
 */
#include "platform/parallel_transfers.h"

#include <curl/curl.h>

namespace sky {

ParallelTransfers::ParallelTransfers(int max_transfers)
    : max_transfers_(max_transfers), multi_((InitCurlOnce(), curl_multi_init())) {}

ParallelTransfers::~ParallelTransfers() {
    // Easy handles must leave the multi handle before it is cleaned up.
    DropAll();
    if (multi_ != nullptr) curl_multi_cleanup(multi_);
}

bool ParallelTransfers::Start(int64_t tag, const std::string& url, const std::string& referer,
                              const TransferLimits& limits) {
    if (multi_ == nullptr) return false;
    CURL* curl = curl_easy_init();
    if (curl == nullptr) return false;
    Transfer& transfer = active_[curl];
    transfer.tag = tag;
    ConfigureMapTransfer(curl, url, referer, limits, &transfer.body);
    curl_multi_add_handle(multi_, curl);
    return true;
}

void ParallelTransfers::Pump(const Ended& ended, std::chrono::milliseconds wait) {
    if (multi_ == nullptr) return;
    int running = 0;
    curl_multi_perform(multi_, &running);
    int left = 0;
    bool any_ended = false;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        CURL* curl = message->easy_handle;
        TransferEnd end;
        // Result, status and header are read before the removal below, which invalidates the
        // message.
        end.answered = message->data.result == CURLE_OK;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &end.status);
        end.retry_after = RetryAfterHeader(curl);
        curl_multi_remove_handle(multi_, curl);
        // Taken out of the map before the callback runs, so a Start made from there finds the slot
        // already free.
        auto node = active_.extract(curl);
        curl_easy_cleanup(curl);
        end.body = std::move(node.mapped().body);
        ended(node.mapped().tag, std::move(end));
        any_ended = true;
    }
    // A transfer that ended leaves room for the next one: no waiting then.
    if (!any_ended) {
        curl_multi_poll(multi_, nullptr, 0, static_cast<int>(wait.count()), nullptr);
    }
}

void ParallelTransfers::DropAll() {
    for (auto& [curl, transfer] : active_) {
        curl_multi_remove_handle(multi_, curl);
        curl_easy_cleanup(curl);
    }
    active_.clear();
}

void ParallelTransfers::Wake() {
    if (multi_ != nullptr) curl_multi_wakeup(multi_);
}

}  // namespace sky
