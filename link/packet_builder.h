#pragma once
// The one packet builder every sender uses: BeginPacket, puts, SendPacket.

#include <array>
#include <cstdint>
#include <span>

#include "link/telemetry.h"

namespace sky {

constexpr uint8_t LINK_SYNC = 0xCB;

// Where finished frames go: the serial port, the simulated board, a test.
class PortWriter {
public:
    virtual ~PortWriter() = default;
    virtual bool IsOpen() const = 0;
    virtual void Write(std::span<const uint8_t> frame) = 0;
};

class TPacketBuilder {
public:
    static constexpr size_t kCapacity = 250;  // frame bytes; bodies up to 247 bytes

    explicit TPacketBuilder(TLinkStats& stats, PortWriter* port = nullptr)
        : stats_(stats), port_(port) {}

    void SetPort(PortWriter* port) { port_ = port; }
    // While *refused is true frames are closed and counted but not written:
    // the link is watched (TLinkFlags::watching), and a command that went
    // out would only pretend to reach the board.
    void SetRefusal(const bool* refused) { refused_ = refused; }
    bool Refused() const { return refused_ != nullptr && *refused_; }
    PortWriter* port() const { return port_; }

    void BeginPacket() {
        buffer_[0] = LINK_SYNC;
        check_ = LINK_SYNC;
        length_ = 2;
        overflow_ = false;
    }
    void PutByte(uint8_t b) {
        // The last slot is kept for the check byte. A body that does not fit
        // would go out cut short and mean something else to the board, so
        // SendPacket drops it instead.
        if (length_ >= kCapacity - 1) {
            overflow_ = true;
            return;
        }
        buffer_[length_++] = b;
        check_ ^= b;
    }
    void PutWord(uint16_t v) {
        PutByte(static_cast<uint8_t>(v >> 8));
        PutByte(static_cast<uint8_t>(v));
    }
    void PutLong(uint32_t v) {
        PutByte(static_cast<uint8_t>(v >> 24));
        PutByte(static_cast<uint8_t>(v >> 16));
        PutByte(static_cast<uint8_t>(v >> 8));
        PutByte(static_cast<uint8_t>(v));
    }
    void PutBytes(std::span<const uint8_t> bytes) {
        for (uint8_t b : bytes) PutByte(b);
    }

    // Closes the frame and writes it when the port is open and writing is not
    // refused; counted either way.
    void SendPacket();

    // The frame most recently closed by SendPacket.
    std::span<const uint8_t> LastFrame() const { return {buffer_.data(), length_}; }

private:
    TLinkStats& stats_;
    PortWriter* port_;
    const bool* refused_ = nullptr;
    std::array<uint8_t, kCapacity> buffer_{};
    uint8_t length_ = 0;
    uint8_t check_ = 0;
    bool overflow_ = false;
};

}  // namespace sky
