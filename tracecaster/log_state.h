#pragma once
// The converter's view of a flight: the last value of every field it writes,
// decoded from the recorded link bytes with the link's own framing and
// message layouts, by a receiver of its own.

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "link/dispatcher.h"
#include "link/frame_receiver.h"
#include "link/link_events.h"

namespace sky::trace {

// The numbers one output line reports, as received (scales are applied when
// they are written). Reset values are those of a new conversion.
struct LogValues {
    int16_t roll = 0, pitch = 0, yaw = 0;
    std::array<uint16_t, 8> RC{};  // halved
    std::array<uint16_t, 8> M{};   // halved
    int16_t spd_g = 0;
    int32_t baro_alt = 0;
    int8_t tempC = 0;
    int16_t spd_a = 0;
    uint8_t flight_mode = 0;
    uint8_t fix = 255;  // no receiver yet
    uint8_t sats = 0;
    uint8_t hdop = 0;
    int32_t lat = 0, lon = 0;  // 1e-7 degree
    int16_t alt = 0;
    int16_t gyro_x = 0, gyro_y = 0, gyro_z = 0;
    int16_t acc_x = 0, acc_y = 0, acc_z = 0;
    int16_t mag_x = 0, mag_y = 0, mag_z = 0;
    int16_t Vbat1 = 0, Current = 0, mAh = 0, Vbat2 = 0, RSSI = 0;
    std::array<float, 8> a{};  // debug values
};

struct LogState {
    LogValues values;
    std::string terminal;  // everything the board printed, as received
};

// Feeds recorded bytes through a receiver whose state carries over from call
// to call, and keeps `state` up to date with every good frame.
class LogDecoder : private FrameSink, private LinkEvents {
public:
    explicit LogDecoder(LogState& state);
    LogDecoder(const LogDecoder&) = delete;
    LogDecoder& operator=(const LogDecoder&) = delete;

    void Feed(std::span<const uint8_t> bytes);
    // Forgets a frame begun before a gap in the bytes, so that what follows
    // the gap is not taken for its rest. The decoded values stay.
    void Resync() { receiver_ = TFrameReceiver{}; }

private:
    void OnFrame(const TFrameReceiver& frame) override;
    void OnDebugValues(Payload values) override;
    void OnTerminalText(Payload text) override;

    LogState& state_;
    TLinkState link_;
    TFrameReceiver receiver_;
    TLinkStats stats_;  // the converter keeps no counters; FeedReceiver needs a place
};

}  // namespace sky::trace
