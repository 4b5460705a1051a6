/*
 * Copies the nine readings out of the telemetry and folds each new sample into the running noise
 * values.
 */
#include "service/raw_sensors.h"

#include <cstdlib>

namespace sky::console {

RawReadings RawReadingsOf(const TTelemetry& t) {
    return {t.gyro_x, t.gyro_y, t.gyro_z, t.acc_x, t.acc_y, t.acc_z, t.mag_x, t.mag_y, t.mag_z};
}

void RawSensorNoise::Apply(const RawReadings& current) {
    for (size_t i = 0; i < kRawReadingCount; ++i) {
        const int32_t jump = std::abs(int32_t{current[i]} - int32_t{previous_[i]});
        // From noise 0, a jump of 10 gives 10 / 4 = 2; a still sample then gives 6 / 4 = 1.
        noise_[i] = static_cast<int16_t>((3 * int32_t{noise_[i]} + jump) / 4);
    }
    previous_ = current;
}

}  // namespace sky::console
