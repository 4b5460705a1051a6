#pragma once
// Text for the board's command line leaves as type-56 packets of at most 40
// bytes, one per 100 ms tick, so the board's line input keeps up. Texts
// queue behind each other: a second send waits until the first is out
// instead of interleaving with it.

#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <vector>

#include "link/packet_builder.h"

namespace sky::console {

constexpr size_t kPacedBytes = 40;

// The text bytes of each packet (the type byte not included). With skip_cr
// every CR is passed over without being sent or counted. Of a text of two
// or more bytes the last byte stays behind (senders end their texts with a
// line break); a text of one byte goes whole. A packet may be empty when
// only skipped CRs stood before the end.
std::vector<std::vector<uint8_t>> PacedTextPackets(std::span<const uint8_t> text, bool skip_cr);

// A file for the command line with an LF added for the sender to keep back,
// so that every byte of the file goes; an empty file stays empty.
std::vector<uint8_t> WholeFileText(std::span<const uint8_t> file);

class TPacedSender {
public:
    explicit TPacedSender(TPacketBuilder& builder) : builder_(builder) {}

    // Queues a text; when nothing is waiting its first packet leaves at once.
    // `done` runs after the tick that follows the text's last packet. An
    // empty text sends nothing and is done at once.
    void SendTextPaced(std::span<const uint8_t> text, bool skip_cr,
                       std::function<void()> done = {});
    // The 100 ms step: while a packet waits for its tick and tick_flag is
    // set, the flag is cleared and the next packet leaves.
    void Step(bool& tick_flag);

    bool busy() const { return !texts_.empty(); }

private:
    struct Text {
        std::deque<std::vector<uint8_t>> packets;
        std::function<void()> done;
    };
    void SendNext();

    TPacketBuilder& builder_;
    std::deque<Text> texts_;
};

}  // namespace sky::console
