#pragma once
// The position of a GPS message (type 34) as the integers received, in units
// of 1e-7 degree. TTelemetry keeps it in single precision for the displays;
// the log converter writes it to 7 significant digits from the exact value.

#include <cstdint>
#include <span>

#include "base/byte_io.h"
#include "link/dispatcher.h"
#include "link/message_types.h"

namespace sky {

inline bool DecodeGpsPositionRaw(std::span<const uint8_t> p, int32_t& lat, int32_t& lon) {
    if (p.size() < FixedPayloadSize(msg::kGps)) return false;
    ByteReader r(p, 3);  // after fix, satellites and hdop
    lat = r.S32BE();
    lon = r.S32BE();
    return true;
}

}  // namespace sky
