#include "mission/mission_transfer.h"

#include "link/message_types.h"
#include "link/packet_builder.h"

namespace sky::console {

using namespace mission;

void RequestMissionLine(TPacketBuilder& builder, uint8_t index) {
    builder.BeginPacket();
    builder.PutByte(msg::kRequestMissionItem);
    builder.PutByte(index);
    builder.SendPacket();
}

void TMissionWriter::Start() {
    writing_ = true;
    index_ = 0;
}

void TMissionWriter::Step(const TMissionList& list, TPacketBuilder& builder) {
    if (!writing_) return;
    const TMissionItem& item = list.items[index_];
    builder.BeginPacket();
    builder.PutByte(msg::kMissionItemWrite);
    PutMissionItem(builder, index_, item);
    builder.SendPacket();
    last_sent_ = index_;
    if (IsEndMarker(item.command) || index_ >= kMaxLines - 1) writing_ = false;
    ++index_;
}

void TMissionReader::Start(TMissionList& list, TPacketBuilder& builder) {
    reading_ = true;
    list.selected = 0;
    RequestMissionLine(builder, 0);
}

ItemOutcome TMissionReader::OnMissionItem(std::span<const uint8_t> payload, TMissionList& list,
                                          TPacketBuilder& builder) {
    auto received = DecodeMissionItemPayload(payload);
    if (!received || received->index >= kMaxLines) return ItemOutcome::Ignored;
    list.items[received->index] = received->item;
    if (!IsEndMarker(received->item.command)) {
        RequestMissionLine(builder, static_cast<uint8_t>(received->index + 1));
        return ItemOutcome::Requested;
    }
    reading_ = false;
    list.count = static_cast<uint8_t>(received->index + 1);
    // A line the shorter list no longer has cannot stay selected.
    if (list.selected >= list.count) list.selected = 0;
    list.edited = list.items[list.selected];
    return ItemOutcome::Completed;
}

}  // namespace sky::console
