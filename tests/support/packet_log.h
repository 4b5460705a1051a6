#pragma once
// A port that keeps each packet the station sends as its body: the type byte
// and the payload, without sync, length and check bytes.

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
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
    // The payload of every packet as text, checking each is of `type`; the
    // packets are forgotten.
    std::vector<std::string> TakeTexts(uint8_t type) {
        std::vector<std::string> texts;
        for (const Bytes& p : packets) {
            EXPECT_EQ(p.at(0), type);
            texts.emplace_back(p.begin() + 1, p.end());
        }
        packets.clear();
        return texts;
    }

    std::vector<Bytes> packets;
};

}  // namespace sky::test
