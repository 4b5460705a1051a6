#pragma once
// The receive state machine: turns the byte stream from the board (live or
// replayed) back into frames and hands each one with a good check to a sink.

#include <array>
#include <cstdint>
#include <span>

#include "link/telemetry.h"

namespace sky {

struct TFrameReceiver {
    static constexpr uint8_t kMaxLength = 252;  // largest accepted length byte

    std::array<uint8_t, 254> buffer{};
    uint8_t position = 0;  // 0 means hunting for the sync byte
    uint8_t expected_end = 0;
    uint8_t check = 0;
    uint8_t type = 0;

    // Payload of the frame just received: p[i] is frame byte 3 + i. Frames
    // with a length byte of 0 or 1 have no payload.
    std::span<const uint8_t> Payload() const {
        uint8_t length = buffer[1];
        return {buffer.data() + 3, length >= 2 ? static_cast<size_t>(length - 2) : 0};
    }
};

// Sees every byte before it is framed (the flight recorder).
class ByteTap {
public:
    virtual ~ByteTap() = default;
    virtual void OfferBytes(std::span<const uint8_t> bytes) = 0;
};

// Receives every frame whose check matched, before the next byte is looked at.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual void OnFrame(const TFrameReceiver& frame) = 0;
};

// Consumes the bytes in order. The receiver state persists between calls, so
// a frame may arrive split over any number of chunks.
void FeedReceiver(TFrameReceiver& rx, TLinkStats& stats, std::span<const uint8_t> bytes,
                  FrameSink& sink, ByteTap* tap = nullptr);

}  // namespace sky
