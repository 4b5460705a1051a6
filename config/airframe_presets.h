#pragma once
// The built-in airframe presets offered by "Pick Airframe Preset".

#include <array>

#include "config/airframe.h"

namespace sky::console {

constexpr int kAirframePresetCount = 17;

// The items of the preset selector, in table order.
const std::array<const char*, kAirframePresetCount>& AirframePresetItems();

// The record of preset `index` (0..16): no alternate functions, trims 0 and
// inputs 5..8 unmixed. Nothing for any other index.
std::optional<TAirframe> AirframePreset(int index);

}  // namespace sky::console
