#pragma once
// How the board's parts answer the station: one frame per message, built with
// the link's packet builder, and payloads assembled in a fixed buffer.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/byte_io.h"
#include "link/packet_builder.h"

namespace sky::sim {

// A payload under construction; never allocates.
class PayloadBuffer {
public:
    PayloadBuffer() = default;
    PayloadBuffer(const PayloadBuffer&) = delete;
    PayloadBuffer& operator=(const PayloadBuffer&) = delete;

    ByteWriter& w() { return writer_; }
    std::span<const uint8_t> view() const { return {bytes_.data(), writer_.size()}; }

private:
    std::array<uint8_t, 247> bytes_{};
    ByteWriter writer_{bytes_};
};

class BoardSender {
public:
    explicit BoardSender(TPacketBuilder& builder) : builder_(builder) {}

    void Send(uint8_t type, std::span<const uint8_t> payload) {
        builder_.BeginPacket();
        builder_.PutByte(type);
        builder_.PutBytes(payload);
        builder_.SendPacket();
    }
    void Send(uint8_t type, const PayloadBuffer& payload) { Send(type, payload.view()); }
    void Send(uint8_t type, std::initializer_list<uint8_t> payload) {
        Send(type, std::span<const uint8_t>(payload.begin(), payload.size()));
    }
    // Terminal text (message 55), cut into pieces that fit a frame.
    void SendText(std::string_view text) {
        constexpr size_t kPiece = 64;
        for (size_t at = 0; at < text.size(); at += kPiece) {
            auto piece = text.substr(at, kPiece);
            Send(55, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(piece.data()),
                                              piece.size()));
        }
    }

private:
    TPacketBuilder& builder_;
};

}  // namespace sky::sim
