#pragma once
// A port that keeps what is written to it: the simulated board's outbox and
// the tests' view of what the station sent.

#include <cstdint>
#include <span>
#include <vector>

#include "link/packet_builder.h"

namespace sky {

class CapturePort : public PortWriter {
public:
    bool open = true;
    std::vector<uint8_t> bytes;

    bool IsOpen() const override { return open; }
    void Write(std::span<const uint8_t> frame) override {
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
    std::vector<uint8_t> Take() {
        std::vector<uint8_t> out;
        out.swap(bytes);
        return out;
    }
};

// One whole frame of the given type and payload, built with the packet builder.
inline std::vector<uint8_t> EncodeFrame(uint8_t type, std::span<const uint8_t> payload) {
    TLinkStats stats;
    CapturePort port;
    TPacketBuilder builder(stats, &port);
    builder.BeginPacket();
    builder.PutByte(type);
    builder.PutBytes(payload);
    builder.SendPacket();
    return port.bytes;
}

inline std::vector<uint8_t> EncodeFrame(uint8_t type, std::initializer_list<uint8_t> payload) {
    return EncodeFrame(type, std::span<const uint8_t>(payload.begin(), payload.size()));
}

}  // namespace sky
