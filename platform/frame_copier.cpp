#include "platform/frame_copier.h"

#include <algorithm>

namespace sky {

std::span<const uint8_t> ReceivedFrameBytes(const TFrameReceiver& frame) {
    // Sync, length, length - 1 body bytes and the check; frames of length 0
    // or 1 still have the three bytes sync, length and check.
    const size_t size = std::max<size_t>(size_t{frame.buffer[1]} + 2, 3);
    return {frame.buffer.data(), size};
}

void FrameCopier::Feed(std::span<const uint8_t> bytes, const FrameOut& out) {
    out_ = &out;
    FeedReceiver(receiver_, stats_, bytes, *this);
    out_ = nullptr;
}

void FrameCopier::OnFrame(const TFrameReceiver& frame) {
    if (out_ != nullptr && *out_) (*out_)(ReceivedFrameBytes(frame));
}

bool HoldsGoodFrame(std::span<const uint8_t> bytes) {
    struct Counter : FrameSink {
        bool found = false;
        void OnFrame(const TFrameReceiver&) override { found = true; }
    } counter;
    TFrameReceiver receiver;
    TLinkStats stats;
    FeedReceiver(receiver, stats, bytes, counter);
    return counter.found;
}

}  // namespace sky
