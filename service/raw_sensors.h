#pragma once
// The raw sensor view's numbers: the nine raw readings of the gyroscope,
// accelerometer and magnetometer, and for each a noise value, an average
// with weight 1/4 of how far a reading jumps between samples.

#include <array>
#include <cstddef>
#include <cstdint>

#include "link/telemetry.h"

namespace sky::console {

inline constexpr size_t kRawReadingCount = 9;
// Gyroscope X, Y, Z, accelerometer X, Y, Z, magnetometer X, Y, Z.
using RawReadings = std::array<int16_t, kRawReadingCount>;

RawReadings RawReadingsOf(const TTelemetry& t);

// Lives for the whole run: closing the window keeps the last sample, so the
// next stream is measured against it.
class RawSensorNoise {
public:
    // noise := (3 * noise + |current - previous|) / 4, truncated and kept
    // in 16 bits; then current becomes the previous sample.
    void Apply(const RawReadings& current);

    const RawReadings& noise() const { return noise_; }

private:
    RawReadings previous_{};
    RawReadings noise_{};
};

}  // namespace sky::console
