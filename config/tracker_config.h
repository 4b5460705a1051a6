#pragma once
// The antenna tracker block (block 10): reversing and tracking flags, the
// servo positions that stand for eight reference angles, the slew speed and
// a last byte the station only passes back. Eleven bytes after the block id.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "config/config_packets.h"
#include "config/config_registry.h"

namespace sky::console {

// The reference angles in block order, named as the action selector lists them.
extern const std::vector<std::string> kTrackerReferences;
namespace tracker {
constexpr int kPan0 = 0, kPanMin = 1, kPanMax = 2, kPan90Cw = 3;
constexpr int kTilt0 = 4, kTiltMin = 5, kTiltMax = 6, kTilt90Up = 7;
}  // namespace tracker

// Items of the speed selector (degrees per second); the block holds the index.
extern const std::vector<std::string> kTrackerSpeeds;

struct TTrackerConfig {
    static constexpr size_t kSize = 11;
    static constexpr uint8_t kPanReversed = 0x01;
    static constexpr uint8_t kTiltReversed = 0x02;
    static constexpr uint8_t kTrackingEnabled = 0x80;

    // Bit 0 pan reversed, bit 1 tilt reversed, bit 7 tracking enabled. A
    // reported byte is kept whole; the check boxes write the other bits as 0.
    uint8_t flags = 0;
    std::array<int8_t, 8> reference{};
    uint8_t speed = 0;
    uint8_t last = 0;

    bool operator==(const TTrackerConfig&) const = default;

    bool pan_reversed() const { return (flags & kPanReversed) != 0; }
    bool tilt_reversed() const { return (flags & kTiltReversed) != 0; }
    bool tracking_enabled() const { return (flags & kTrackingEnabled) != 0; }
    void SetFlags(bool pan_reversed, bool tilt_reversed, bool tracking_enabled);

    std::array<uint8_t, kSize> Encode() const;
    // nullopt when fewer than kSize bytes arrived.
    static std::optional<TTrackerConfig> Decode(std::span<const uint8_t> q);

    // The factory setup: tracking on, every axis -50..50 with 90 degrees at 25.
    static TTrackerConfig AatReset();
};

// Pan references take the pan slider, tilt references the tilt slider.
constexpr bool IsPanReference(int ref) { return ref >= tracker::kPan0 && ref <= tracker::kPan90Cw; }
constexpr bool IsReference(int ref) { return ref >= tracker::kPan0 && ref <= tracker::kTilt90Up; }

// "SET": the live position of the reference's slider becomes the reference
// (nothing is stored when `ref` names none); the last byte becomes 0.
void StoreTrackerReference(TTrackerConfig& config, int ref, int pan_position, int tilt_position);

// The fields of block 10 for the configuration file.
std::vector<FieldText> DescribeTrackerConfig(std::span<const uint8_t> raw);

// [27, 10, block].
ConfigPacket TrackerBlockPacket(const TTrackerConfig& config);
// [27, 11, pan, tilt]: moves the tracker to the live slider positions.
ConfigPacket TrackerPositionPacket(int pan, int tilt);

}  // namespace sky::console
