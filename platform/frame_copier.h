#pragma once
// Whole frames with a good check found in a byte stream by the link's own
// receiver, as copies of the bytes received: for forwarding the board's
// frames to a watching station and for checking who sent a datagram.

#include <cstdint>
#include <functional>
#include <span>

#include "link/frame_receiver.h"

namespace sky {

class FrameCopier : private FrameSink {
public:
    using FrameOut = std::function<void(std::span<const uint8_t> frame)>;

    // Frames may be split over any number of calls; out sees each good one.
    void Feed(std::span<const uint8_t> bytes, const FrameOut& out);
    const TLinkStats& stats() const { return stats_; }

private:
    void OnFrame(const TFrameReceiver& frame) override;

    TFrameReceiver receiver_;
    TLinkStats stats_;
    const FrameOut* out_ = nullptr;
};

// The bytes of the frame the receiver has just completed.
std::span<const uint8_t> ReceivedFrameBytes(const TFrameReceiver& frame);

// True when the bytes alone hold at least one whole frame with a good check.
bool HoldsGoodFrame(std::span<const uint8_t> bytes);

}  // namespace sky
