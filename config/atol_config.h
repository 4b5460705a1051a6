#pragma once
// The automatic take-off and landing block (message 43 both ways, requested
// with [171]): a 12-byte raw image, so its two 16-bit fields are
// little-endian. Bytes 5 and 11 are the board's own: the station sends back
// what it last received.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "config/config_registry.h"

namespace sky::console {

namespace atol {
constexpr size_t kSize = 12;
constexpr uint8_t kReverseTakeOff = 1;  // flags bit 0: take-off "<------------"
constexpr uint8_t kManualCourse = 2;    // flags bit 1
constexpr uint8_t kManualLanding = 4;   // flags bit 2
constexpr uint8_t kHomeRight = 8;       // flags bit 3
}  // namespace atol

using TAtolBytes = std::array<uint8_t, atol::kSize>;

struct TAtolConfig {
    uint8_t flags = 0;
    uint8_t course_half = 0;  // take-off course / 2, degrees
    uint16_t d_ldg = 0;       // metres
    uint8_t h_app = 0;        // metres
    uint8_t reserved5 = 0;
    uint16_t d_arv = 0;         // metres
    uint8_t h_arv = 0;          // metres
    uint8_t flaps_takeoff = 0;  // percent
    uint8_t flaps_landing = 0;  // percent
    uint8_t reserved11 = 0;
    bool operator==(const TAtolConfig&) const = default;
};

TAtolBytes EncodeAtol(const TAtolConfig& block);
// The first 12 bytes; nothing when fewer arrived.
std::optional<TAtolConfig> DecodeAtol(std::span<const uint8_t> bytes);

// What the tab's controls hold. Combo boxes: item index, -1 for no selection
// (counts as item 0).
struct TAtolView {
    bool home_right = false;
    int direction = -1;
    int course_mode = -1;
    int landing_mode = -1;
    // Edit boxes in the order they are parsed.
    enum Edit { kDLdg, kHApp, kDArv, kHArv, kCourse, kFlapsTakeOff, kFlapsLanding, kEditCount };
    std::array<std::string, kEditCount> edits;
};

struct TAtolResult {
    std::optional<TAtolConfig> block;
    int bad_edit = -1;  // the first edit (TAtolView::Edit) that holds no whole number
};

// The block to write: each number clamped to its range (distances 30..2000 m,
// heights 5..200 m, course 0..358 halved, flaps 0..100 %); the reserved bytes
// are those of `kept`, the block last received.
TAtolResult AtolFromView(const TAtolView& view, const TAtolConfig& kept);
// The controls for a received block (course shown doubled).
TAtolView AtolView(const TAtolConfig& block);

// The fields of a saved block (12 raw bytes), for the configuration file.
std::vector<FieldText> DescribeAtol(std::span<const uint8_t> raw);

}  // namespace sky::console
