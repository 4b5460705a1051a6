/*
 * Turns a preset number into a full airframe record. Two constant tables share that number: kItems
 * gives the text shown in the selector and kPresets the data, from which AirframePreset fills a
 * TAirframe that starts out zeroed. The tables keep the neutral points as separate values and four
 * mix columns per output; packing them into the record's two-bit fields and eight-column matrix
 * happens on each call.
 */
#include "config/airframe_presets.h"

#include <cstring>

namespace sky::console {
namespace {

// The numbers are the two-bit codes of TAirframe::neutral and are shifted into it unchanged, so a
// new value has to stay within 0 to 3.
enum Neutral : uint8_t { Lo = 0, Mid = 1, Hi = 2 };

// Roll, Pitch, THR, Yaw of one output.
using Mix = std::array<int8_t, 4>;

// Holds what differs from preset to preset; alternate functions and trims have no member here and
// stay 0 in the record. The name must be ASCII of at most ten characters, because its whole length
// is copied into the ten name bytes.
struct PresetData {
    const char* name;
    // Sum of kCopter 1, kFastLow 2 and kFastHigh 4: 0 is an airplane, 3 a copter with M1..M4 fast,
    // 5 one with M5..M8 fast, 7 one with both groups fast.
    uint8_t flags;
    std::array<Neutral, airframe::kOutputs> neutral;
    std::array<Mix, airframe::kOutputs> mix;  // M1..M8
};

constexpr std::array<Neutral, 8> kAllLo = {Lo, Lo, Lo, Lo, Lo, Lo, Lo, Lo};
// Middle for M1, M2 and M4, low for M3, which carries the throttle in the presets that use this;
// packed it is 1 + 4 + 64 = 69.
constexpr std::array<Neutral, 8> kPlaneNeutral = {Mid, Mid, Lo, Mid, Lo, Lo, Lo, Lo};
// M1..M4 carry no throttle in the presets that use this and rest in the middle.
constexpr std::array<Neutral, 8> kVariPitchNeutral = {Mid, Mid, Mid, Mid, Lo, Lo, Lo, Lo};
constexpr Mix kNone = {0, 0, 0, 0};
constexpr Mix kPitchBlade = {0, 0, 100, 0};  // collective pitch on THR

// The position in this list is the index passed to AirframePreset, so an item inserted or moved
// here needs the same change in kPresets.
constexpr std::array<const char*, kAirframePresetCount> kItems = {"Classic Plane",
                                                                  "Flying Wing",
                                                                  "V-tail",
                                                                  "Bicopter",
                                                                  "Tricopter",
                                                                  "Y4",
                                                                  "Quad X",
                                                                  "Quad P",
                                                                  "Quad X VariPitch",
                                                                  "Quad P VariPitch",
                                                                  "Pentacopter X",
                                                                  "Hexa X",
                                                                  "Hexa P",
                                                                  "Y6",
                                                                  "Octo X",
                                                                  "Octo P",
                                                                  "X8"};

// Mix rows run from M1 to M8, in percent. In QuadX, roll, pitch and yaw each add up to 0 over
// M1..M4 while THR is 100 on all four, so a roll command shifts output between them without
// changing the total. Tricopter instead gives yaw to M8 alone. All kAirframePresetCount entries
// must be present, as a left-out one would still compile, with a null name.
constexpr PresetData kPresets[kAirframePresetCount] = {
    {"Plane",
     0,
     kPlaneNeutral,
     {{{100, 0, 0, 0},
       {0, 100, 0, 0},
       {0, 0, 100, 0},
       {0, 0, 0, 100},
       kNone,
       kNone,
       kNone,
       kNone}}},
    {"Wing",
     0,
     kPlaneNeutral,
     {{{50, 50, 0, 0},
       {-50, 50, 0, 0},
       {0, 0, 100, 0},
       {0, 0, 0, 100},
       kNone,
       kNone,
       kNone,
       kNone}}},
    {"V-tail",
     0,
     kPlaneNeutral,
     {{{100, 0, 0, 0},
       {0, 50, 0, 50},
       {0, 0, 100, 0},
       {0, 50, 0, -50},
       kNone,
       kNone,
       kNone,
       kNone}}},
    {"Bicopter",
     3,
     {Lo, Lo, Lo, Lo, Mid, Mid, Lo, Lo},
     {{{100, 0, 100, 0},
       {-100, 0, 100, 0},
       kNone,
       kNone,
       {0, 50, 0, 50},
       {0, -50, 0, 50},
       kNone,
       kNone}}},
    {"Tricopter",
     3,
     {Lo, Lo, Lo, Lo, Lo, Lo, Lo, Mid},
     {{{0, -100, 100, 0},
       {86, 50, 100, 0},
       {-86, 50, 100, 0},
       kNone,
       kNone,
       kNone,
       kNone,
       {0, 0, 0, 120}}}},
    {"Y4",
     3,
     kAllLo,
     {{{100, 100, 100, 0},
       {-100, 100, 100, 0},
       {0, -100, 100, 100},
       {0, -100, 100, -100},
       kNone,
       kNone,
       kNone,
       kNone}}},
    {"QuadX",
     3,
     kAllLo,
     {{{100, 100, 100, -100},
       {-100, -100, 100, -100},
       {-100, 100, 100, 100},
       {100, -100, 100, 100},
       kNone,
       kNone,
       kNone,
       kNone}}},
    {"QuadP",
     3,
     kAllLo,
     {{{0, 100, 100, -100},
       {0, -100, 100, -100},
       {-100, 0, 100, 100},
       {100, 0, 100, 100},
       kNone,
       kNone,
       kNone,
       kNone}}},
    {"QuadX VP",
     5,
     kVariPitchNeutral,
     {{{100, 100, 0, -100},
       {-100, -100, 0, -100},
       {-100, 100, 0, 100},
       {100, -100, 0, 100},
       kPitchBlade,
       kPitchBlade,
       kPitchBlade,
       kPitchBlade}}},
    {"QuadP VP",
     5,
     kVariPitchNeutral,
     {{{0, 100, 0, -100},
       {0, -100, 0, -100},
       {-100, 0, 0, 100},
       {100, 0, 0, 100},
       kPitchBlade,
       kPitchBlade,
       kPitchBlade,
       kPitchBlade}}},
    {"Penta",
     3,
     kAllLo,
     {{{100, 100, 100, -100},
       {-100, -100, 100, -100},
       {-100, 100, 100, 100},
       {100, -100, 100, 100},
       {0, 0, 100, 0},
       kNone,
       kNone,
       kNone}}},
    {"HexaX",
     7,
     kAllLo,
     {{{50, 87, 100, -100},
       {-50, -87, 100, 100},
       {-50, 87, 100, 100},
       {50, -87, 100, -100},
       {-100, 0, 100, -100},
       {100, 0, 100, 100},
       kNone,
       kNone}}},
    {"HexaP",
     7,
     kAllLo,
     {{{87, 50, 100, -100},
       {-87, -50, 100, 100},
       {-87, 50, 100, -100},
       {87, -50, 100, 100},
       {0, 100, 100, 100},
       {0, -100, 100, -100},
       kNone,
       kNone}}},
    {"Y6",
     7,
     kAllLo,
     {{{0, -100, 100, 100},
       {86, 50, 100, -100},
       {-86, 50, 100, -100},
       {0, -100, 100, -100},
       {86, 50, 100, 100},
       {-86, 50, 100, 100},
       kNone,
       kNone}}},
    {"Empty", 7, kAllLo, {}},
    {"OctoP",
     7,
     kAllLo,
     {{{70, 70, 100, 100},
       {-70, -70, 100, 100},
       {-70, 70, 100, 100},
       {70, -70, 100, 100},
       {0, 100, 100, -100},
       {0, -100, 100, -100},
       {-100, 0, 100, -100},
       {100, 0, 100, -100}}}},
    {"X8",
     7,
     kAllLo,
     {{{100, 100, 100, -100},
       {-100, -100, 100, -100},
       {-100, 100, 100, 100},
       {100, -100, 100, 100},
       {100, 100, 100, 100},
       {-100, -100, 100, 100},
       {-100, 100, 100, -100},
       {100, -100, 100, -100}}}},
};

}  // namespace

const std::array<const char*, kAirframePresetCount>& AirframePresetItems() { return kItems; }

std::optional<TAirframe> AirframePreset(int index) {
    if (index < 0 || index >= kAirframePresetCount) return std::nullopt;
    const PresetData& preset = kPresets[index];
    TAirframe record;
    record.name.fill(' ');
    // Copies the characters without the terminating zero, so the name Y4 is followed by eight
    // blanks.
    std::memcpy(record.name.data(), preset.name, std::strlen(preset.name));
    record.flags = preset.flags;
    for (int m = 0; m < airframe::kOutputs; ++m) {
        // Mid on M8, as in Tricopter, becomes 1 << 14 = 0x4000.
        record.neutral |= static_cast<uint16_t>(preset.neutral[m] << (2 * m));
        for (size_t i = 0; i < preset.mix[m].size(); ++i) record.matrix[m][i] = preset.mix[m][i];
    }
    return record;
}

}  // namespace sky::console
