#pragma once
// The live record of the board's state, filled by the dispatcher and read by
// every window. Field names follow the columns of the converted log.

#include <array>
#include <cstdint>

namespace sky {

struct TFirmwareVersion {
    uint16_t major = 0;
    uint16_t minor = 0;
    uint16_t build = 0;
    bool operator==(const TFirmwareVersion&) const = default;
};

struct TTelemetry {
    TFirmwareVersion fw_version;
    uint8_t armed = 0;
    std::array<int16_t, 3> sim_in{};
    std::array<int32_t, 8> RC{};
    std::array<int32_t, 8> M{};
    int16_t roll = 0;   // tenths of a degree
    int16_t pitch = 0;  // tenths of a degree
    int16_t yaw = 0;    // tenths of a degree, 0..3600
    uint16_t att_extra = 0;
    float heading = 0;  // degrees
    int16_t spd_g = 0;     // km/h
    int32_t baro_alt = 0;  // decimetres above sea level
    int8_t tempC = 0;
    int16_t spd_a = 0;
    uint8_t flight_mode = 0;
    uint8_t mission_line = 0;
    uint8_t fix = 0;  // 0 no fix, 255 no receiver
    bool fix_valid = false;
    uint8_t sats = 0;
    uint8_t hdop = 0;
    float lat = 0;
    float lon = 0;
    double vehicle_lat = 0;
    double vehicle_lon = 0;
    int16_t alt = 0;  // GPS altitude, metres
    int16_t Vbat1 = 0;
    int16_t Vbat2 = 0;
    int16_t Current = 0;
    int16_t mAh = 0;
    int16_t RSSI = 0;
    int16_t gyro_x = 0, gyro_y = 0, gyro_z = 0;
    int16_t acc_x = 0, acc_y = 0, acc_z = 0;
    int16_t mag_x = 0, mag_y = 0, mag_z = 0;
    double home_lat = 0;
    double home_lon = 0;
    // home_lat/home_lon came from the board's home block, not the map's saved home.
    bool home_from_board = false;
    double target_lat = 0;
    double target_lon = 0;
    bool operator==(const TTelemetry&) const = default;
};

// Compass calibration extremes, centres and scales fed by message 35. The
// extremes are never reset while the program runs.
struct TCompassCal {
    int16_t raw_x = 0, raw_y = 0, raw_z = 0;
    int16_t min_x = 2048, min_y = 2048, min_z = 2048;
    int16_t max_x = -2048, max_y = -2048, max_z = -2048;
    int16_t centre_x = 0, centre_y = 0, centre_z = 0;
    int16_t scale_x = 0, scale_y = 0, scale_z = 0;
    bool operator==(const TCompassCal&) const = default;
};

struct TLinkFlags {
    bool connected = false;   // port open
    bool version_ok = false;  // board identified
    bool fw_busy = false;     // firmware update running
    // The frames come from a station that forwards them; nothing sent from
    // here reaches the board. Set by the dispatcher, cleared with the port.
    bool watching = false;
    int ConfigEchoGuard = 0;  // tracker handlers stay silent while > 0
    bool TickFlag = false;    // set every 100 ms; a paced text sender takes it
    // Set every 100 ms; a camera mount slider sends only when it is set.
    bool ConfigTickFlag = false;
    bool operator==(const TLinkFlags&) const = default;
};

// Why a watching station refuses commands and transfers.
inline constexpr const char* kWatchingText =
    "Watching a forwarded link: commands and transfers go to the board only from the station "
    "that forwards it.";

// Link counters; nothing but the per-second statistics resets bytes_received.
struct TLinkStats {
    uint32_t bytes_received = 0;
    uint32_t good_frames = 0;
    uint32_t bad_frames = 0;
    uint32_t packets_sent = 0;
};

}  // namespace sky
