#pragma once
// One mission line and its two byte layouts: the 16-byte little-endian record
// of mission files and the big-endian payload of the link's item message.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace sky {
class TPacketBuilder;
}  // namespace sky

namespace sky::console {

struct TMissionItem {
    uint8_t command = 0;
    uint8_t jump_line = 0;  // command 31: 0-based line to jump back to
    int32_t p1 = 0;
    int32_t p2 = 0;
    int16_t p3 = 0;
    int16_t p4 = 0;
    bool operator==(const TMissionItem&) const = default;
};

namespace mission {

constexpr size_t kMaxLines = 200;  // list capacity, end marker included
constexpr size_t kRecordSize = 16;
constexpr size_t kItemPayloadSize = 15;  // index + item on the link

// Command codes.
constexpr uint8_t kGotoNavpoint = 0;
constexpr uint8_t kGotoBaseBearing = 1;
constexpr uint8_t kGotoBaseOffset = 2;
constexpr uint8_t kGotoCurrentBearing = 3;
constexpr uint8_t kGotoCurrentOffset = 4;
constexpr uint8_t kTakeoff = 5;
constexpr uint8_t kLand = 6;
constexpr uint8_t kLandAt = 7;
constexpr uint8_t kDelay = 30;
constexpr uint8_t kRepeat = 31;
constexpr uint8_t kEndReturnHome = 252;
constexpr uint8_t kEndRepeatMission = 254;

constexpr bool IsEndMarker(uint8_t command) { return command >= 252; }

inline TMissionItem EndMarker() { return TMissionItem{.command = kEndReturnHome}; }

}  // namespace mission

using TMissionRecord = std::array<uint8_t, mission::kRecordSize>;

TMissionRecord EncodeMissionRecord(const TMissionItem& item);
// The record at the start of bytes; nullopt when fewer than 16 bytes remain.
std::optional<TMissionItem> DecodeMissionRecord(std::span<const uint8_t> bytes);

// Puts index, command, jump_line, p1, p2, p3, p4 (high byte first) into the
// packet being built.
void PutMissionItem(TPacketBuilder& builder, uint8_t index, const TMissionItem& item);

struct TIndexedItem {
    uint8_t index = 0;
    TMissionItem item;
};
// The payload of an item message; nullopt when it is shorter than 15 bytes.
std::optional<TIndexedItem> DecodeMissionItemPayload(std::span<const uint8_t> payload);

}  // namespace sky::console
