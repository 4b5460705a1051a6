/*
 * Holds the table of saved blocks and turns a block key into its entry, its field texts, its
 * request packet or its write packet. Lookup, file version and field description rest on the
 * table, while BlockRequest and BlockWrite switch on the key's family and work without an entry.
 * The table's order matters, because it is the order in which blocks are written back.
 */
#include "config/config_registry.h"

#include <algorithm>

#include "config/airframe.h"
#include "config/atol_config.h"
#include "config/general_config.h"
#include "config/osd_config.h"
#include "config/ptr_blocks.h"
#include "config/sound_config.h"
#include "config/tracker_config.h"
#include "link/message_types.h"

namespace sky::console {
namespace {

constexpr BlockKey Config(uint8_t id) { return {BlockFamily::kConfig, id}; }
constexpr BlockKey Camera(uint8_t piece) { return {BlockFamily::kCamera, piece}; }

// In the order the blocks are written back.
const ConfigBlockInfo kBlocks[] = {
    {Config(block::kGeneral), "general", DescribeGeneral},
    {Config(block::kModeChannel), "mode_channel", DescribeModeChannel},
    {Config(block::kModeSwitch), "mode_switch", DescribeModeSwitch},
    {Config(block::kTracker), "tracker", DescribeTrackerConfig},
    {Config(block::kAirframe), "airframe", DescribeAirframe},
    {{BlockFamily::kAtol, 0}, "atol", DescribeAtol},
    {Config(block::kOsdDisplay), "osd", DescribeOsdConfig},
    {Config(block::kVario), "variometer", DescribeVarioConfig},
    {Config(block::kSoundMixer), "sound_mixer", DescribeSoundMixer},
    {Camera(0), "camera_control", DescribePtrControl},
    {Camera(1), "camera_pan", DescribePtrAxis},
    {Camera(2), "camera_tilt", DescribePtrAxis},
    {Camera(3), "camera_roll", DescribePtrAxis},
};

constexpr uint8_t kCameraWriteBase = 10;  // pieces 0..3 are written as 10..13

}  // namespace

std::span<const ConfigBlockInfo> ConfigBlocks() { return kBlocks; }

const ConfigBlockInfo* FindConfigBlock(BlockKey key) {
    // The result points into the static table, so it stays valid for the whole run and must not be
    // freed.
    const auto it = std::find_if(std::begin(kBlocks), std::end(kBlocks),
                                 [key](const ConfigBlockInfo& b) { return b.key == key; });
    return it == std::end(kBlocks) ? nullptr : &*it;
}

int ConfigFileVersion() {
    int version = 1;
    // Every entry now uses the default of 1, so the result is 1; one entry with since_version 2
    // would raise it to 2 for all new files.
    for (const ConfigBlockInfo& b : kBlocks) version = std::max(version, b.since_version);
    return version;
}

size_t BlockSize(BlockKey key) { return TConfigMemory::Size(key); }

std::vector<FieldText> DescribeFields(const ConfigBlockInfo& info, std::span<const uint8_t> raw) {
    // The single field made for a block without a describe function is named "bytes", the name
    // PatchFields takes to mean the whole block.
    if (info.describe != nullptr) return info.describe(raw);
    return {{"bytes", HexText(raw)}};
}

ConfigPacket BlockRequest(BlockKey key) {
    switch (key.family) {
        case BlockFamily::kConfig:
            return RequestConfigBlock(key.id);
        case BlockFamily::kCamera:
            // The piece number is not used: one request makes the board report its camera pieces
            // together, so every camera key gives the same packet.
            return RequestCameraReport();
        case BlockFamily::kAtol:
            return {msg::kRequestAtolBlock};
        case BlockFamily::kBoardConfig:
            return {msg::kRequestBoardConfig};
    }
    // Reached only for a family value outside the cases above; the empty packet has not even a
    // type byte.
    return {};
}

ConfigPacket BlockWrite(BlockKey key, std::span<const uint8_t> raw) {
    switch (key.family) {
        case BlockFamily::kConfig:
            return ConfigCommand(key.id, raw);
        case BlockFamily::kCamera:
            // The piece number is shifted into the write range, so piece 2 goes out as sub-command
            // 12. The sum is an int, and the cast is needed inside the braces, which refuse
            // narrowing.
            return PacketOf({msg::kCameraWrite, static_cast<uint8_t>(kCameraWriteBase + key.id)},
                            raw);
        case BlockFamily::kAtol:
            return PacketOf({msg::kAtolWrite}, raw);
        case BlockFamily::kBoardConfig:
            return PacketOf({msg::kBoardConfigWrite}, raw);
    }
    return {};
}

std::string YesNoText(bool on) { return on ? "yes" : "no"; }

std::string HexText(std::span<const uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        // High digit first: 0xA7 gives "A7", and 0x05 keeps its leading zero as "05".
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

}  // namespace sky::console
