#pragma once
// The board's on-screen display as a 240 x 240 one-bit picture (rows of 30
// bytes, leftmost pixel in the high bit), run-length compressed with its
// 16-bit check value for the capture stream (message 37).

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "boardsim/flight_model.h"

namespace sky::sim {

constexpr int kOsdSide = 240;
constexpr size_t kOsdBytes = kOsdSide * kOsdSide / 8;
using OsdPicture = std::array<uint8_t, kOsdBytes>;

// Horizon, centre mark and the numbers a pilot reads on the OSD.
OsdPicture RenderOsd(const FlightState& s);

// Runs of three or more equal bytes become byte, 0xFE, repeats; a 0xFE data
// byte is written twice. The two check bytes follow, high byte first.
std::vector<uint8_t> CompressOsd(std::span<const uint8_t> picture);

// The check value over the compressed bytes: from 0xCB35, each byte is
// XORed in and the value shifted left by one with its bit 0 kept.
uint16_t OsdCheckValue(std::span<const uint8_t> compressed);

}  // namespace sky::sim
