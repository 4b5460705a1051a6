#include "config/sensor_commands.h"

#include <cmath>
#include <limits>

#include "base/byte_io.h"
#include "base/decimal_text.h"
#include "link/message_types.h"

namespace sky::console {

TCalibrationPacket CalibrationPacket(uint8_t which, float measured) {
    TCalibrationPacket p{};
    ByteWriter w(p);
    w.U8(msg::kConfigWrite);
    w.U8(block::kSensorSettings);
    w.U8(which);
    w.F32LE(measured);
    return p;
}

std::optional<TCalibrationPacket> CalibrationPacket(uint8_t which, const std::string& text) {
    const std::optional<double> value = ParseDecimalText(text);
    // A value no single-precision float holds is refused like any bad text.
    if (!value || std::fabs(*value) > std::numeric_limits<float>::max()) return std::nullopt;
    return CalibrationPacket(which, static_cast<float>(*value));
}

std::optional<std::array<uint8_t, 4>> CurrentRangePacket(int index) {
    if (index < 0) return std::nullopt;
    return std::array<uint8_t, 4>{msg::kConfigWrite, block::kSensorSettings, sensor::kCurrentRange,
                                  static_cast<uint8_t>(index)};
}

}  // namespace sky::console
