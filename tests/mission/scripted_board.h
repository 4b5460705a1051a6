#pragma once
// A small stand-in for the board's mission store: it keeps every item line
// the station writes and answers each line request with the stored line.
// Station frames arrive through PortWriter::Write; answers wait in the outbox.

#include <array>
#include <span>
#include <vector>

#include "link/capture_port.h"
#include "link/frame_receiver.h"
#include "link/message_types.h"
#include "mission/mission_item.h"

namespace sky::test {}

namespace sky::console::test {

// The suite-wide helpers (temp folder, pseudo-terminal pair) with these.
using namespace ::sky::test;

class ScriptedBoard : public PortWriter, private FrameSink {
public:
    std::array<TMissionItem, 256> stored{};
    std::vector<uint8_t> requests;             // indexes asked for, in order
    std::vector<uint8_t> written_lines;        // indexes written, in order
    std::vector<std::vector<uint8_t>> frames;  // every station frame, whole

    bool IsOpen() const override { return true; }
    void Write(std::span<const uint8_t> frame) override {
        frames.emplace_back(frame.begin(), frame.end());
        FeedReceiver(rx_, stats_, frame, *this);
    }

    std::vector<uint8_t> TakeOutput() {
        std::vector<uint8_t> out;
        out.swap(outbox_);
        return out;
    }

    // The item message of line index as the board sends it.
    std::vector<uint8_t> ItemFrame(uint8_t index) const {
        std::vector<uint8_t> payload;
        CapturePort port;
        TLinkStats stats;
        TPacketBuilder builder(stats, &port);
        builder.BeginPacket();
        builder.PutByte(msg::kMissionItem);
        PutMissionItem(builder, index, stored[index]);
        builder.SendPacket();
        return port.bytes;
    }

private:
    void OnFrame(const TFrameReceiver& frame) override {
        auto p = frame.Payload();
        if (frame.type == msg::kMissionItemWrite) {
            if (auto item = DecodeMissionItemPayload(p)) {
                stored[item->index] = item->item;
                written_lines.push_back(item->index);
            }
        } else if (frame.type == msg::kRequestMissionItem && !p.empty()) {
            requests.push_back(p[0]);
            auto answer = ItemFrame(p[0]);
            outbox_.insert(outbox_.end(), answer.begin(), answer.end());
        }
    }

    TFrameReceiver rx_;
    TLinkStats stats_;
    std::vector<uint8_t> outbox_;
};

}  // namespace sky::console::test
