/*
 * Turns recorded link bytes into the latest value of each field the converter reports. Feed passes
 * bytes to the receiver, which hands a finished frame to OnFrame; there DispatchMessage decodes
 * the payload into link_, and the fields belonging to that message type are copied into
 * state_.values. Debug values and terminal text arrive through the LinkEvents callbacks instead
 * and go straight into state_. The state belongs to the caller and must outlive the decoder, which
 * keeps a reference to it.
 */
#include "tracecaster/log_state.h"

#include <algorithm>
#include <bit>

#include "link/gps_raw.h"
#include "link/message_types.h"

namespace sky::trace {

namespace {
constexpr int32_t kChannelOffset = 3000;
constexpr size_t kMaxDebugValues = 8;

// The link keeps channels offset by 3000; the converter writes them halved.
void CopyHalved(std::array<uint16_t, 8>& out, const std::array<int32_t, 8>& link) {
    for (size_t i = 0; i < out.size(); ++i) {
        // The offset is added before halving, so a link value of 0 comes out as 1500 and -1000 as
        // 1000.
        out[i] = static_cast<uint16_t>((link[i] + kChannelOffset) >> 1);
    }
}
}  // namespace

LogDecoder::LogDecoder(LogState& state) : state_(state) {}

void LogDecoder::Feed(std::span<const uint8_t> bytes) {
    FeedReceiver(receiver_, stats_, bytes, *this);
}

void LogDecoder::OnFrame(const TFrameReceiver& frame) {
    // The top bit is dropped before both the dispatch and the switch, so types 0x05 and 0x85 are
    // handled alike.
    const uint8_t type = frame.type & 0x7F;
    const auto p = frame.Payload();
    DispatchMessage(link_, *this, type, p);
    // Frames too short for their layout changed nothing in the link's record,
    // so copying its fields back is harmless.
    const TTelemetry& t = link_.telemetry;
    LogValues& v = state_.values;
    switch (type) {
        case msg::kAttitude:
            v.roll = t.roll;
            v.pitch = t.pitch;
            v.yaw = t.yaw;
            break;
        case msg::kRadioInputs:
            CopyHalved(v.RC, t.RC);
            break;
        case msg::kServoOutputs:
            CopyHalved(v.M, t.M);
            break;
        case msg::kNavigation:
            v.spd_g = t.spd_g;
            v.baro_alt = t.baro_alt;
            v.tempC = t.tempC;
            v.spd_a = t.spd_a;
            v.flight_mode = t.flight_mode;
            break;
        case msg::kGps:
            // Latitude and longitude are decoded from the payload itself, not taken from link_.
            // The other GPS fields are copied on success alone, so a payload that fails to decode
            // leaves the previous fix, sats, hdop and alt in place.
            if (DecodeGpsPositionRaw(p, v.lat, v.lon)) {
                v.fix = t.fix;
                v.sats = t.sats;
                v.hdop = t.hdop;
                v.alt = t.alt;
            }
            break;
        case msg::kPower:
            v.Vbat1 = t.Vbat1;
            v.Current = t.Current;
            v.mAh = t.mAh;
            v.Vbat2 = t.Vbat2;
            v.RSSI = t.RSSI;
            break;
        case msg::kConfigBlock:
            v.gyro_x = t.gyro_x, v.gyro_y = t.gyro_y, v.gyro_z = t.gyro_z;
            v.acc_x = t.acc_x, v.acc_y = t.acc_y, v.acc_z = t.acc_z;
            v.mag_x = t.mag_x, v.mag_y = t.mag_y, v.mag_z = t.mag_z;
            break;
        default:
            break;
    }
}

void LogDecoder::OnDebugValues(Payload values) {
    if (values.empty()) return;
    // Only the values the frame really holds count, whatever the count byte says.
    size_t n = std::min<size_t>({values[0], kMaxDebugValues, (values.size() - 1) / 4});
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* b = values.data() + 1 + 4 * i;
        // The bytes are joined lowest first. The top byte is widened to unsigned before its shift
        // because shifting it as an int could reach the sign bit.
        state_.values.a[i] = std::bit_cast<float>(static_cast<uint32_t>(
            b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24));
    }
}

void LogDecoder::OnTerminalText(Payload text) {
    state_.terminal.append(reinterpret_cast<const char*>(text.data()), text.size());
}

}  // namespace sky::trace
