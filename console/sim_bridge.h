#pragma once
// The simulator bridge between FlightGear and the board: flight-data lines
// ("$FD") become the board's sensor messages 17, 18 and 19 and are answered
// with the board's servo outputs; relay datagrams ("$MP") go to the board as
// they are. Plain state and functions: the UDP sockets and the window are
// elsewhere.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "link/dispatcher.h"
#include "link/packet_builder.h"

namespace sky::console {

// The values of the last flight-data line, in the board's units. They are
// kept between lines: a line cut short leaves the later fields as they were.
struct TSimSample {
    int16_t rate1 = 0, rate2 = 0, rate3 = 0;   // gyro counts (14.375 per degree per second)
    int16_t roll = 0, pitch = 0, heading = 0;  // tenths of a degree
    int32_t latitude = 0, longitude = 0;       // degrees x 1e7
    int16_t altitude = 0;
    int16_t value10 = 0, value11 = 0;
    int16_t value12 = 0;  // tenths
    bool operator==(const TSimSample&) const = default;
};

namespace simbridge {
constexpr size_t kMaxDatagram = 1024;  // bytes of a datagram that are looked at
constexpr size_t kRelaySize = 21;      // marker, 0, type, index, 16-byte mission line
constexpr uint16_t kFlightDataPort = 5402;
constexpr uint16_t kReplyPort = 5403;
}  // namespace simbridge

// Reads the fields after the marker into the sample, each as soon as it is
// complete (ended by "," or a line feed); fields after the twelfth and a last
// field without its end are not read. Returns false at the first field that
// is not a number: the fields before it are stored, the rest are not.
bool ParseFlightData(std::string_view text, TSimSample& sample);

// Messages 17, 18 and 19 for a sample, in that order.
void SendSimulatorSensors(TPacketBuilder& builder, const TSimSample& sample);

// The reply to FlightGear: the servo outputs M1..M4 as control positions and
// the board's three simulator inputs, each ended by ";", then a line feed.
std::string SimReplyLine(const TTelemetry& t);
// The first simulator input as the main window shows it: "0.5;".
std::string SimInputText(const TTelemetry& t);

// A relay datagram to the board: the type at byte 3, the index at byte 4 and
// a mission line in file layout at bytes 5..20. Shorter datagrams send
// nothing and return false.
bool RelayDatagram(std::span<const uint8_t> datagram, TPacketBuilder& builder);

// "Link n pps" for n flight-data datagrams in the last second, else "No Link".
std::string SimLinkText(int fd_count);

enum class SimDatagram { ignored, flight_data, bad_flight_data, relay };

struct TSimOutcome {
    SimDatagram kind = SimDatagram::ignored;
    bool attitude_changed = false;  // the live record's attitude follows the simulator
    bool board_sent = false;        // messages 17, 18, 19 went to the board
    std::optional<std::string> reply;
};

class TSimBridge {
public:
    // One datagram from the receiver. enabled: "Enable Simulation" is ticked.
    TSimOutcome OnDatagram(std::span<const uint8_t> datagram, bool enabled, TLinkState& link,
                           TPacketBuilder& builder);
    // The one-second status: the text for the count, which then restarts.
    std::string TakeLinkStatus();

    int fd_count() const { return fd_count_; }
    const TSimSample& sample() const { return sample_; }

private:
    TSimSample sample_;
    int fd_count_ = 0;
    int8_t decimation_ = 0;  // the board gets every second flight-data set
};

}  // namespace sky::console
