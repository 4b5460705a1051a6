/*
 * Builds configuration packets as plain byte vectors, type byte first, and hands them to the
 * packet builder. The write commands all go through PacketOf, which joins head and payload.
 */
#include "config/config_packets.h"

#include <algorithm>

#include "base/byte_io.h"
#include "link/message_types.h"

namespace sky::console {

ConfigPacket PacketOf(std::initializer_list<uint8_t> head, std::span<const uint8_t> bytes) {
    // Parentheses give a vector of this size; braces would be read as a list of bytes.
    ConfigPacket packet(head.size() + bytes.size());
    std::copy(head.begin(), head.end(), packet.begin());
    std::copy(bytes.begin(), bytes.end(), packet.begin() + static_cast<long>(head.size()));
    return packet;
}

ConfigPacket RequestConfigBlock(uint8_t block_id) { return {msg::kRequestConfigBlock, block_id}; }

ConfigPacket RequestCameraReport() { return {msg::kCameraWrite, kCameraCommand, kCameraReportAll}; }

ConfigPacket ConfigCommand(uint8_t block_id, std::span<const uint8_t> bytes) {
    return PacketOf({msg::kConfigWrite, block_id}, bytes);
}

ConfigPacket ConfigCommand(uint8_t block_id, std::initializer_list<uint8_t> bytes) {
    // The explicit span selects the other overload; passing the list itself would call this one
    // again.
    return ConfigCommand(block_id, std::span<const uint8_t>(bytes.begin(), bytes.size()));
}

ConfigPacket SensorCalibration(uint8_t which, float value) {
    uint8_t bytes[5] = {which};
    // Byte 0 keeps which, and the float fills the other four: 12.5 becomes 00 00 48 41.
    ByteWriter w(std::span<uint8_t>(bytes).subspan(1));
    w.F32LE(value);
    return ConfigCommand(block::kSensorSettings, bytes);
}

void SendConfigPacket(TPacketBuilder& builder, std::span<const uint8_t> packet) {
    builder.BeginPacket();
    builder.PutBytes(packet);
    builder.SendPacket();
}

}  // namespace sky::console
