/*
 * Turns what the user typed or selected into sensor command packets, and returns nullopt for input
 * that cannot be sent, so callers must test the result first.
 */
#include "config/sensor_commands.h"

#include <cmath>
#include <limits>

#include "base/decimal_text.h"
#include "link/message_types.h"

namespace sky::console {

const std::vector<std::string> kCurrentRanges = {"30A",  "50A",  "75A",  "80A",
                                                 "100A", "120A", "150A", "200A"};

std::optional<ConfigPacket> CalibrationPacket(uint8_t which, const std::string& text) {
    const std::optional<double> value = ParseDecimalText(text);
    // A value no single-precision float holds is refused like any bad text.
    if (!value || std::fabs(*value) > std::numeric_limits<float>::max()) return std::nullopt;
    // The range check has to come first, since converting a double beyond float's range is
    // undefined.
    return SensorCalibration(which, static_cast<float>(*value));
}

std::optional<ConfigPacket> CurrentRangePacket(int index) {
    // An empty combo box reports -1, which the cast would turn into 255.
    if (index < 0) return std::nullopt;
    return ConfigCommand(block::kSensorSettings,
                         {sensor::kCurrentRange, static_cast<uint8_t>(index)});
}

}  // namespace sky::console
