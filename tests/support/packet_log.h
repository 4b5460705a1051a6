#pragma once
// A port that keeps each packet the station sends as its body: the type byte
// and the payload, without sync, length and check bytes.

#include <cstdint>
#include <span>
#include <vector>

#include "link/packet_builder.h"

namespace sky::test {

class PacketLog : public PortWriter {
public:
    using Bytes = std::vector<uint8_t>;

    bool IsOpen() const override { return true; }
    void Write(std::span<const uint8_t> frame) override {
        // sync, length, body, check
        packets.emplace_back(frame.begin() + 2, frame.end() - 1);
    }
    Bytes Take() {
        if (packets.empty()) return {};
        Bytes first = packets.front();
        packets.erase(packets.begin());
        return first;
    }

    std::vector<Bytes> packets;
};

}  // namespace sky::test
