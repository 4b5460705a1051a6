/*
 * Turns a received type byte and payload into changes of TLinkState and calls on LinkEvents.
 * DispatchMessage drops frames shorter than FixedPayloadSize, then decodes them into the state or
 * hands their bytes to an event. Configuration blocks and camera pieces pass through routers of
 * their own, because their size depends on the id in the first payload byte. Decoded values and
 * kept blocks are written before the event that announces them, so a handler reading the state
 * finds the new values.
 */
#include "link/dispatcher.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/byte_io.h"
#include "link/message_types.h"

namespace sky {
namespace {

// The link's coordinates: the integer times the single-precision constant
// 1e-7, formed in extended precision (exact) and rounded once.
constexpr long double kDegreeScale = static_cast<long double>(1e-7f);

float SingleDegrees(int32_t v) { return static_cast<float>(v * kDegreeScale); }
// The single nearest to 1e-7 lies slightly above it, so 500000000 gives about 50.0000006 here,
// while SingleDegrees rounds the same input to 50.
double DoubleDegrees(int32_t v) { return static_cast<double>(v * kDegreeScale); }

void DecodeChannels(std::array<int32_t, 8>& out, ByteReader& r) {
    // A channel word of 4500 becomes 1500. The 32-bit type is needed because results run from
    // -3000 to 62535, beyond a signed 16-bit number.
    for (auto& v : out) v = static_cast<int32_t>(r.U16BE()) - 3000;
}

// The extremes only ever widen here, so centre and scale depend on all samples since they were
// last set, not just on this one.
void UpdateAxis(int16_t v, int16_t& raw, int16_t& min, int16_t& max, int16_t& centre,
                int16_t& scale) {
    raw = v;
    if (max < v) max = v;
    if (min > v) min = v;
    centre = static_cast<int16_t>((static_cast<int>(max) + min) / 2);
    // Equal extremes would divide by zero, so the previous scale stays. Otherwise the scale maps
    // the span to 600 in thousandths: a span of 600 gives 1000, one of 1200 gives 500.
    if (max != min) {
        double span = std::abs(static_cast<int>(max) - static_cast<int>(min));
        // Ranges under 19 counts exceed 16 bits; only the low 16 bits are kept.
        scale = static_cast<int16_t>(static_cast<int32_t>(std::trunc(600.0 / span * 1000.0)));
    }
}

void CheckVersion(TLinkFlags& flags, LinkEvents& events, uint16_t build_word) {
    // The word is taken as signed, so a build word of 40000 becomes -25536 and falls under the
    // 3000 limit below.
    int b = static_cast<int16_t>(build_word);
    // A set flag silences the warning for later reports. Build 5000 warns once and leaves the flag
    // set; build 3000 gives no warning and clears it, so the next report is checked afresh.
    if (!flags.version_ok) {
        if (b > 3000 && b < 6088) events.OnFirmwareWarning(OutdatedFirmwareText(b));
        flags.version_ok = true;
    }
    if (b <= 3000) flags.version_ok = false;
}

void RouteConfigBlock(TLinkState& link, LinkEvents& events, std::span<const uint8_t> p) {
    if (p.empty()) return;
    uint8_t id = p[0];
    auto q = p.subspan(1);
    const size_t need = FixedConfigBlockSize(id);
    // An unknown id has a size of 0 and passes this test; the refused Store in the default case is
    // what stops it.
    if (q.size() < need) return;
    TTelemetry& t = link.telemetry;
    switch (id) {
        case block::kNavTarget:
            DecodeBlockPosition(q, t.target_lat, t.target_lon);
            break;
        case block::kHome:
            DecodeBlockPosition(q, t.home_lat, t.home_lon);
            t.home_from_board = true;
            break;
        case block::kRawSensors: {
            ByteReader r(q);
            // The list order is the order on the wire: nine 16-bit words fill the 18 bytes checked
            // above.
            for (int16_t* f : {&t.gyro_x, &t.gyro_y, &t.gyro_z, &t.acc_x, &t.acc_y, &t.acc_z,
                               &t.mag_x, &t.mag_y, &t.mag_z}) {
                *f = r.S16BE();
            }
            break;
        }
        case block::kAirframeTrims: {
            // The trims are a part of the kept airframe record.
            auto record = link.config.Edit({BlockFamily::kConfig, block::kAirframe});
            // Writing through Edit leaves the airframe block's report count as it was, so Reports
            // does not show that new trims came in.
            std::copy_n(q.begin(), need, record.begin() + block::kAirframeTrimsOffset);
            break;
        }
        default:
            // The kept blocks are stored; unknown block ids are ignored.
            if (!link.config.Store({BlockFamily::kConfig, id}, q)) return;
            break;
    }
    events.OnConfigBlock(id, q.first(need));
    if (id == block::kTracker) {
        link.flags.ConfigEchoGuard = 3;
        events.OnTrackerEchoGuardArmed();
    }
}

void RouteCameraPiece(TLinkState& link, LinkEvents& events, std::span<const uint8_t> p) {
    if (p.empty()) return;
    const uint8_t piece = p[0];
    // No size test is needed before this point: Store refuses unknown pieces and short ones alike,
    // and its success guarantees that the first() below stays within the bytes.
    auto bytes = p.subspan(1);
    // Unknown pieces and short ones are ignored.
    if (!link.config.Store({BlockFamily::kCamera, piece}, bytes)) return;
    events.OnCameraPiece(piece, bytes.first(CameraPieceSize(piece)));
}

}  // namespace

std::string OutdatedFirmwareText(int build) {
    return "WARNING!\nThe Q board firmware build 2.0." + std::to_string(build) +
           " is outdated!\nSome GCS features might not work properly.";
}

// The sizes must match what the decoders read, since those do not test the reader afterwards:
// navigation is 2+4+1+2+1+1 = 11 bytes. A 0 means no minimum to DispatchMessage, but
// DecodeTelemetry refuses such a type, so a new telemetry type needs an entry here too.
size_t FixedPayloadSize(uint8_t type) {
    switch (type) {
        case msg::kFirmwareVersion: return 6;
        case msg::kArmState: return 1;
        case msg::kSimInputs: return 6;
        case msg::kBoardConfig: return 6;
        case msg::kMissionItem: return 15;
        case msg::kRadioInputs:
        case msg::kServoOutputs: return 16;
        case msg::kAttitude: return 8;
        case msg::kNavigation: return 11;
        case msg::kGps: return 13;
        case msg::kCompassSample: return 6;
        case msg::kPower: return 10;
        case msg::kCurrentModel: return 11;
        case msg::kModelNames: return 60;
        case msg::kAtolBlock: return 12;
        case msg::kDebugSettings: return 12;
        default: return 0;
    }
}

size_t FixedConfigBlockSize(uint8_t block_id) {
    switch (block_id) {
        case block::kNavTarget:
        case block::kHome: return 8;
        case block::kAirframeTrims: return 8;
        case block::kRawSensors: return 18;
        // Sizes of kept blocks come from the configuration memory's own table, so the length test
        // and the copy made by Store agree.
        default: return TConfigMemory::Size({BlockFamily::kConfig, block_id});
    }
}

size_t CameraPieceSize(uint8_t piece) { return TConfigMemory::Size({BlockFamily::kCamera, piece}); }

bool DecodeBlockPosition(std::span<const uint8_t> q, double& lat, double& lon) {
    // On a short input both outputs keep their old values.
    if (q.size() < 8) return false;
    ByteReader r(q);
    lat = DoubleDegrees(r.S32BE());
    lon = DoubleDegrees(r.S32BE());
    return true;
}

bool DecodeCompassSample(TCompassCal& c, std::span<const uint8_t> p) {
    if (p.size() < FixedPayloadSize(msg::kCompassSample)) return false;
    ByteReader r(p);
    // These are separate declarators, not function arguments, so the three reads are sure to run
    // in the order x, y, z.
    int16_t x = r.S16BE(), y = r.S16BE(), z = r.S16BE();
    UpdateAxis(x, c.raw_x, c.min_x, c.max_x, c.centre_x, c.scale_x);
    UpdateAxis(y, c.raw_y, c.min_y, c.max_y, c.centre_y, c.scale_y);
    UpdateAxis(z, c.raw_z, c.min_z, c.max_z, c.centre_z, c.scale_z);
    return true;
}

bool DecodeTelemetry(TTelemetry& t, uint8_t type, std::span<const uint8_t> p) {
    size_t need = FixedPayloadSize(type);
    if (need == 0 || p.size() < need) return false;
    ByteReader r(p);
    switch (type) {
        case msg::kFirmwareVersion:
            t.fw_version.major = r.U16BE();
            t.fw_version.minor = r.U16BE();
            t.fw_version.build = r.U16BE();
            return true;
        case msg::kArmState:
            t.armed = r.U8();
            return true;
        case msg::kSimInputs:
            for (auto& v : t.sim_in) v = r.S16BE();
            return true;
        case msg::kRadioInputs:
            DecodeChannels(t.RC, r);
            return true;
        case msg::kServoOutputs:
            DecodeChannels(t.M, r);
            return true;
        case msg::kAttitude:
            t.roll = r.S16BE();
            t.pitch = r.S16BE();
            t.yaw = r.S16BE();
            t.att_extra = r.U16BE();
            // Yaw counts tenths of a degree: 1234 becomes a heading of 123.4.
            t.heading = static_cast<float>(t.yaw * 0.1L);
            return true;
        case msg::kNavigation:
            t.spd_g = r.S16BE();
            t.baro_alt = r.S32BE();
            t.tempC = r.S8();
            t.spd_a = r.S16BE();
            t.flight_mode = r.U8();
            t.mission_line = r.U8();
            return true;
        case msg::kGps:
            t.fix = r.U8();
            // Both 0 and 255 count as no fix. The position below is written all the same, so
            // readers must look at fix_valid before relying on it.
            t.fix_valid = t.fix != 0 && t.fix != 255;
            t.sats = r.U8();
            t.hdop = r.U8();
            t.lat = SingleDegrees(r.S32BE());
            t.lon = SingleDegrees(r.S32BE());
            t.vehicle_lat = t.lat;
            t.vehicle_lon = t.lon;
            t.alt = r.S16BE();
            return true;
        case msg::kPower:
            t.Vbat1 = r.S16BE();
            t.Current = r.S16BE();
            t.mAh = r.S16BE();
            t.Vbat2 = r.S16BE();
            t.RSSI = r.S16BE();
            return true;
        default:
            return false;
    }
}

void DispatchMessage(TLinkState& link, LinkEvents& events, uint8_t type_byte,
                     std::span<const uint8_t> p) {
    // With bit 7 dropped, 0x9B and 0x1B both arrive as type 27.
    const uint8_t type = type_byte & 0x7F;
    const size_t need = FixedPayloadSize(type);
    if (p.size() < need) return;  // short frames change nothing

    switch (type) {
        case msg::kFirmwareVersion:
            DecodeTelemetry(link.telemetry, type, p);
            events.OnTelemetry(type);
            // The check reads the build from the record, so it has to follow the decoding.
            CheckVersion(link.flags, events, link.telemetry.fw_version.build);
            return;
        case msg::kArmState:
        case msg::kSimInputs:
        case msg::kRadioInputs:
        case msg::kServoOutputs:
        case msg::kAttitude:
        case msg::kNavigation:
        case msg::kGps:
        case msg::kPower:
            DecodeTelemetry(link.telemetry, type, p);
            events.OnTelemetry(type);
            return;
        case msg::kCompassSample:
            DecodeCompassSample(link.compass, p);
            events.OnTelemetry(type);
            return;
        case msg::kOpenTerminal: events.OnOpenTerminal(); return;
        case msg::kBoardConfig:
            link.config.Store({BlockFamily::kBoardConfig, 0}, p);
            events.OnBoardConfig(p.first(need));
            return;
        case msg::kConfigBlock: RouteConfigBlock(link, events, p); return;
        case msg::kCameraPiece: RouteCameraPiece(link, events, p); return;
        case msg::kMissionItem: events.OnMissionItem(p.first(need)); return;
        case msg::kOsdPiece: events.OnOsdPiece(p); return;
        case msg::kCurrentModel: events.OnCurrentModel(p.first(need)); return;
        case msg::kLedSequence: events.OnLedSequence(p); return;
        case msg::kModelNames: events.OnModelNames(p.first(need)); return;
        case msg::kAtolBlock:
            link.config.Store({BlockFamily::kAtol, 0}, p);
            events.OnAtolBlock(p.first(need));
            return;
        // Messages without a fixed size arrive whole and may be empty. The span only views the
        // received frame, so a handler that needs the bytes later must copy them.
        case msg::kDebugValues: events.OnDebugValues(p); return;
        case msg::kDebugSettings: events.OnDebugSettings(p.first(need)); return;
        case msg::kTerminalText: events.OnTerminalText(p); return;
        case msg::kVoiceArea:
        case msg::kScriptArea: events.OnFlashArea(type, p); return;
        case msg::kWrongBootloader: events.OnWrongBootloader(); return;
        case msg::kBootloaderStep:
            // Bootloader steps are dropped unless fw_busy is set.
            if (link.flags.fw_busy) events.OnBootloaderStep(p);
            return;
        case msg::kForwardedLink:
            // The flag is set before the event and stays set here, so repeated forwarded-link
            // messages raise OnWatching once until something else clears it.
            if (link.flags.watching) return;
            link.flags.watching = true;
            events.OnWatching();
            return;
        default:
            return;  // not in the catalogue
    }
}

}  // namespace sky
