/*
 * Cuts texts into packets and sends them one per tick, in the order the texts were queued. The
 * first packet leaves without waiting when the queue is idle; Step sends the rest. A text stays at
 * the front until the tick after its last packet, which keeps busy() true and later texts waiting.
 */
#include "terminal/paced_text.h"

#include "link/message_types.h"

namespace sky::console {

std::vector<std::vector<uint8_t>> PacedTextPackets(std::span<const uint8_t> text, bool skip_cr) {
    std::vector<std::vector<uint8_t>> packets;
    if (text.empty()) return packets;
    // With no CR skipped, 82 bytes give an end of 81 and packets of 40, 40 and 1.
    const size_t end = text.size() == 1 ? 1 : text.size() - 1;
    size_t at = 0;
    do {
        std::vector<uint8_t>& packet = packets.emplace_back();
        while (packet.size() < kPacedBytes && at < end) {
            const uint8_t b = text[at++];
            if (skip_cr && b == '\r') continue;
            packet.push_back(b);
        }
    } while (at < end);
    return packets;
}

std::vector<uint8_t> WholeFileText(std::span<const uint8_t> file) {
    std::vector<uint8_t> text(file.begin(), file.end());
    if (!text.empty()) text.push_back('\n');
    return text;
}

void TPacedSender::SendTextPaced(std::span<const uint8_t> text, bool skip_cr,
                                 std::function<void()> done) {
    auto packets = PacedTextPackets(text, skip_cr);
    if (packets.empty()) {
        if (done) done();
        return;
    }
    texts_.push_back({{packets.begin(), packets.end()}, std::move(done)});
    if (texts_.size() == 1) SendNext();
}

void TPacedSender::SendNext() {
    // Needs a queued text with a packet left; the callers see to that.
    Text& text = texts_.front();
    builder_.BeginPacket();
    builder_.PutByte(msg::kTerminalInput);
    builder_.PutBytes(text.packets.front());
    builder_.SendPacket();
    text.packets.pop_front();
}

void TPacedSender::Step(bool& tick_flag) {
    if (texts_.empty() || !tick_flag) return;
    tick_flag = false;
    if (!texts_.front().packets.empty()) {
        SendNext();
        return;
    }
    // The text's last packet has had its tick: the text is done, and the
    // next one starts as a fresh send would.
    std::function<void()> done = std::move(texts_.front().done);
    texts_.pop_front();
    if (!texts_.empty()) SendNext();
    // Runs last, with the queue already settled, so it may queue another text itself.
    if (done) done();
}

}  // namespace sky::console
