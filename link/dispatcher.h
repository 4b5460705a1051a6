#pragma once
// Decoding of received messages: telemetry into TTelemetry, everything else
// routed to its owner through LinkEvents.
//
// A frame shorter than its message's fixed layout changes nothing and is not
// routed; messages of variable length are handed on with exactly the bytes
// the frame holds. Nothing is ever read beyond the received frame.

#include <cstdint>
#include <span>
#include <string>

#include "link/config_memory.h"
#include "link/link_events.h"
#include "link/telemetry.h"

namespace sky {

// The state the dispatcher writes.
struct TLinkState {
    TTelemetry telemetry;
    TCompassCal compass;
    TLinkFlags flags;
    TConfigMemory config;  // the configuration blocks kept in memory
};

// The text of the outdated-firmware warning for a build number.
std::string OutdatedFirmwareText(int build);

// Decodes a telemetry message (types 1, 3, 14, 30..36) into the record.
// Returns false for other types and for frames shorter than the layout.
// The version check of type 1 is not part of this: see DispatchMessage.
bool DecodeTelemetry(TTelemetry& t, uint8_t type, std::span<const uint8_t> p);

// Compass calibration sample (type 35) into the extremes, centres and scales.
bool DecodeCompassSample(TCompassCal& c, std::span<const uint8_t> p);

// A position of block 50 or 51: two signed 32-bit numbers x 1e-7 degrees.
bool DecodeBlockPosition(std::span<const uint8_t> q, double& lat, double& lon);

// The fixed payload size of a received message, 0 where it varies or belongs
// to an owner that checks it; for type 27 the size of a block's own bytes,
// for type 28 the size of a piece after its number (0 for unknown ones).
size_t FixedPayloadSize(uint8_t type);
size_t FixedConfigBlockSize(uint8_t block_id);
size_t CameraPieceSize(uint8_t piece);

// type is the received type byte (bit 7 is masked here).
void DispatchMessage(TLinkState& link, LinkEvents& events, uint8_t type,
                     std::span<const uint8_t> payload);

}  // namespace sky
