#pragma once
// The board's reports in the layouts the station decodes.

#include <cstdint>

#include "boardsim/board_sender.h"
#include "boardsim/flight_model.h"

namespace sky::sim {

// Messages 3, 30, 31, 32, 33, 34 and 36.
void EncodeTelemetry(uint8_t type, const FlightState& s, PayloadBuffer& out);

// Block 50 or 51 of message 27: the block id and a position in 1e-7 degrees.
void EncodePositionBlock(uint8_t block_id, double lat, double lon, PayloadBuffer& out);

// Block 100 of message 27: raw gyroscope, accelerometer and magnetometer.
void EncodeRawSensors(const FlightState& s, uint32_t clock_ms, PayloadBuffer& out);

// Message 50: a few values the firmware's developers watch.
void EncodeDebugValues(const FlightState& s, uint32_t clock_ms, PayloadBuffer& out);

// Message 14: the three simulator inputs answered to a simulator in the loop.
void EncodeSimulatorInputs(const FlightState& s, PayloadBuffer& out);

}  // namespace sky::sim
