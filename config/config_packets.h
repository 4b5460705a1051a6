#pragma once
// Packets of the configuration window: requests, one-shot commands and the
// way every tab sends them. A packet here is the type byte followed by its
// payload, as handed to the packet builder.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "link/packet_builder.h"

namespace sky::console {

using ConfigPacket = std::vector<uint8_t>;

// Sub-commands of the camera mount family (type 28) that are no pieces.
constexpr uint8_t kCameraCommand = 15;    // followed by one of the two below
constexpr uint8_t kCameraReportAll = 55;  // the board reports pieces 0..4
constexpr uint8_t kCameraResetAll = 154;  // the board's defaults for every piece

// The head bytes followed by the bytes.
ConfigPacket PacketOf(std::initializer_list<uint8_t> head, std::span<const uint8_t> bytes);

// [155, id]: the board answers with message 27 of that block.
ConfigPacket RequestConfigBlock(uint8_t block_id);
// [28, 15, 55]: the board answers with the camera mount pieces.
ConfigPacket RequestCameraReport();
// [27, id, bytes...]: a block to write or a one-shot command.
ConfigPacket ConfigCommand(uint8_t block_id, std::span<const uint8_t> bytes = {});
ConfigPacket ConfigCommand(uint8_t block_id, std::initializer_list<uint8_t> bytes);
// [27, 6, which, the value as a 32-bit float, least significant byte first]:
// the board rescales a voltage or current reading to the measured value.
ConfigPacket SensorCalibration(uint8_t which, float value);

// BeginPacket, the bytes, SendPacket.
void SendConfigPacket(TPacketBuilder& builder, std::span<const uint8_t> packet);

}  // namespace sky::console
