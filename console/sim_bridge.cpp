/*
 * Couples a flight simulator to the board. A datagram with "$FD" is parsed into sample_, copied
 * into the telemetry attitude, sent on as three sensor packets at half the rate and answered with
 * a line of servo outputs; one with "$MP" carries a mission item for the board. OnDatagram is the
 * entry and returns its results, the reply text among them, in TSimOutcome. The sample, the
 * decimation counter and the "$FD" count live on between datagrams, and TakeLinkStatus empties
 * that count.
 */
#include "console/sim_bridge.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/decimal_text.h"
#include "base/number_format.h"
#include "link/message_types.h"
#include "mission/mission_item.h"

namespace sky::console {
namespace {

// A value beyond what the board's field holds is sent as the field's limit
// rather than wrapped into a number of the opposite sign.
template <typename T>
T Saturate(double v) {
    // A double holds the 16 and 32 bit limits exactly, so the cast cannot overflow: 40000 becomes
    // 32767 as int16_t.
    return static_cast<T>(std::clamp(v, static_cast<double>(std::numeric_limits<T>::min()),
                                     static_cast<double>(std::numeric_limits<T>::max())));
}

// Gyro counts per radian per second: 14.375 counts per degree per second.
constexpr double kGyroCountsPerRadian = 823.63;

// Where fields 1 to 12 go and how many decimals each keeps: decimal scaling
// is exact ("2.3" degrees is 23 tenths, never 22); rates keep six decimals,
// far finer than a gyro count. Latitude and longitude (7, 8) are 32 bits wide.
struct FieldSlot {
    // The power of ten the text is scaled by: 1 turns "2.3" into 23.
    int decimals;
    // The target of a 16 bit field; null marks latitude and longitude, which StoreField tells
    // apart by number.
    int16_t TSimSample::*narrow;
};
// An entry's position is its field number less one, so the order must stay. The table's size also
// sets the last field ParseFlightData reads.
constexpr FieldSlot kFields[] = {
    {6, &TSimSample::rate1},
    {6, &TSimSample::rate2},
    {6, &TSimSample::rate3},
    {1, &TSimSample::roll},
    {1, &TSimSample::pitch},
    {1, &TSimSample::heading},
    {7, nullptr},
    {7, nullptr},
    {0, &TSimSample::altitude},
    {0, &TSimSample::value10},
    {0, &TSimSample::value11},
    {1, &TSimSample::value12},
};

// field must lie in 1..12. Text that does not parse returns false and leaves s unchanged.
bool StoreField(int field, std::string_view text, TSimSample& s) {
    const FieldSlot& slot = kFields[field - 1];
    const std::optional<int64_t> scaled = ParseScaledDecimal(text, slot.decimals);
    if (!scaled) return false;
    double value = static_cast<double>(*scaled);
    // Rates are in millionths here: "0.1" is 100000, and 100000 * 823.63 / 1e6 = 82.363 is cut to
    // 82 counts.
    if (field <= 3) value = std::trunc(value * kGyroCountsPerRadian / 1e6);
    if (slot.narrow != nullptr) {
        s.*slot.narrow = Saturate<int16_t>(value);
    } else {
        (field == 7 ? s.latitude : s.longitude) = Saturate<int32_t>(value);
    }
    return true;
}

// The cast keeps the low 16 bits, so -1 goes out as 65535, its two's complement form.
void PutSigned(TPacketBuilder& b, int32_t v) { b.PutWord(static_cast<uint16_t>(v)); }

// The reply's numbers; adding 0.0 turns a negative zero into "0".
std::string General3(double v) { return FormatGeneral(v + 0.0, 3) + ";"; }
std::string Tenths(int32_t v) { return FormatFixed(v * 0.1 + 0.0, 1) + ";"; }

// Servo outputs as far as the output gauges show them.
double Servo(const TTelemetry& t, int k) { return std::clamp(t.M[k], -1200, 1200); }

}  // namespace

// Fields end at a comma or newline: in "$FD,0.1," the first comma ends the marker and the second
// ends field 1, "0.1". Text after the last separator is not stored, nor is anything past field 12.
// A field that fails stops the parse, with the fields before it already stored.
bool ParseFlightData(std::string_view text, TSimSample& sample) {
    constexpr int kLastField = static_cast<int>(std::size(kFields));
    int field = 0;  // field 0 is the marker
    size_t start = 0;
    for (size_t i = 0; i < text.size() && field <= kLastField; ++i) {
        if (text[i] != ',' && text[i] != '\n') continue;
        if (field >= 1 && !StoreField(field, text.substr(start, i - start), sample)) return false;
        ++field;
        start = i + 1;
    }
    return true;
}

// The order of the Put calls is the layout of each packet. The second and third rates change sign
// on the way, and the altitude goes out in both the second and the third packet.
void SendSimulatorSensors(TPacketBuilder& b, const TSimSample& s) {
    b.BeginPacket();
    b.PutByte(msg::kSimSensors1);
    PutSigned(b, s.rate1);
    PutSigned(b, -s.rate2);
    PutSigned(b, -s.rate3);
    PutSigned(b, s.roll);
    PutSigned(b, s.pitch);
    PutSigned(b, s.heading);
    b.SendPacket();

    b.BeginPacket();
    b.PutByte(msg::kSimSensors2);
    b.PutByte(1);
    b.PutByte(9);
    b.PutLong(static_cast<uint32_t>(s.latitude));
    b.PutLong(static_cast<uint32_t>(s.longitude));
    PutSigned(b, s.altitude);
    b.SendPacket();

    b.BeginPacket();
    b.PutByte(msg::kSimSensors3);
    PutSigned(b, s.value10);
    PutSigned(b, s.altitude);
    PutSigned(b, s.value11);
    PutSigned(b, s.value12);
    b.SendPacket();
}

// With the outputs clamped to -1200..1200, numbers 0, 1 and 3 become -1..1, number 1 reversed,
// while number 2 becomes 0..1: 0 gives 0.5 and 600 gives 0.75.
std::string SimReplyLine(const TTelemetry& t) {
    return General3(Servo(t, 0) / 1200) + General3(-Servo(t, 1) / 1200) +
           General3(Servo(t, 2) / 2400 + 0.5) + General3(Servo(t, 3) / 1200) + Tenths(t.sim_in[0]) +
           Tenths(t.sim_in[1]) + Tenths(-t.sim_in[2]) + "\n";
}

std::string SimInputText(const TTelemetry& t) { return Tenths(t.sim_in[0]); }

// The size is checked before the fixed offsets are read, and the record is decoded before
// BeginPacket, so a bad one leaves no half-built packet in the builder.
bool RelayDatagram(std::span<const uint8_t> datagram, TPacketBuilder& builder) {
    if (datagram.size() < simbridge::kRelaySize) return false;
    const std::optional<TMissionItem> line = DecodeMissionRecord(datagram.subspan(5));
    if (!line) return false;
    builder.BeginPacket();
    builder.PutByte(datagram[3]);
    PutMissionItem(builder, datagram[4], *line);
    builder.SendPacket();
    return true;
}

std::string SimLinkText(int fd_count) {
    return fd_count != 0 ? "Link " + std::to_string(fd_count) + " pps" : "No Link";
}

TSimOutcome TSimBridge::OnDatagram(std::span<const uint8_t> datagram, bool enabled,
                                   TLinkState& link, TPacketBuilder& builder) {
    const std::span<const uint8_t> head =
        datagram.first(std::min(datagram.size(), simbridge::kMaxDatagram));
    std::string_view text(reinterpret_cast<const char*>(head.data()), head.size());
    // The search for markers stops at the first zero byte; the relay gets head instead, because
    // its record may contain zeros.
    text = text.substr(0, text.find('\0'));

    TSimOutcome out;
    if (text.find("$FD") == std::string_view::npos) {
        if (text.find("$MP") != std::string_view::npos && RelayDatagram(head, builder)) {
            out.kind = SimDatagram::relay;
        }
        return out;
    }
    // Counted before parsing and whether or not enabled is set, so the link text also shows a
    // simulator whose data is bad or unused.
    ++fd_count_;
    if (!ParseFlightData(text, sample_)) {
        out.kind = SimDatagram::bad_flight_data;
        return out;
    }
    out.kind = SimDatagram::flight_data;
    if (!enabled) return out;

    TTelemetry& t = link.telemetry;
    t.roll = sample_.roll;
    t.pitch = sample_.pitch;
    t.yaw = sample_.heading;
    t.att_extra = 300;
    out.attitude_changed = true;
    // The counter stands still while the port is closed. While it is open every second sample goes
    // to the board, though the reply is made for each.
    if (link.flags.connected && ++decimation_ >= 2) {
        decimation_ = 0;
        SendSimulatorSensors(builder, sample_);
        out.board_sent = true;
    }
    out.reply = SimReplyLine(t);
    return out;
}

// Reading empties the count, so "pps" holds only if one caller asks once a second.
std::string TSimBridge::TakeLinkStatus() {
    std::string text = SimLinkText(fd_count_);
    fd_count_ = 0;
    return text;
}

}  // namespace sky::console
