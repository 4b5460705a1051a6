/*
 * Keeps the simulated board's settings in memory as the same bytes that travel over the link, and
 * reads or changes them one station message at a time. Handle sorts messages by type: writes are
 * checked for length and index and copied in, while requests are answered at once through the
 * BoardSender passed in. The parameter blocks are vectors whose sizes come from kBlocks, so the
 * constructor must size them before RestoreDefaults fills them. Flight and Mission let the rest of
 * the board read the current values, so an accepted write shows up the next time they are called.
 */
#include "boardsim/board_store.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "base/board_codes.h"
#include "link/message_types.h"

namespace sky::sim {
namespace {

// Each name must fit the 10-byte slots of model_names_, because RestoreDefaults copies it whole
// without a length check.
constexpr std::string_view kModelNames[kModelCount] = {"Plane",  "Wing",      "Quad X",
                                                       "Hexa X", "Tricopter", "Trainer"};

// General block: speed 54 km/h, circle 150 m, return home on lost control with
// auto-land, PPM, safe altitude 100 m, medium vibration, throttle up to 90 %,
// airspeed 30..90 km/h, 2200 mAh, angle limits 45/30/30.
constexpr uint8_t kGeneralDefaults[21] = {54, 150, 0,  0,  0x81, 1,    0,    0,  0,  0, 100,
                                          1,  0,   90, 30, 90,   0x08, 0x98, 45, 30, 30};
// OSD: horizon, speed, altitude, home arrow, timer; RSSI and battery; always on.
constexpr uint8_t kOsdDefaults[6] = {0xAE, 0x31, 0x83, 0x45, 0x00, 0x00};
constexpr uint8_t kTrackerDefaults[11] = {0x00, 0, 0xCE, 0x32, 0x19, 0, 0xCE, 0x32, 0x19, 2, 0};
// Camera mount: pan on RC6, tilt on RC7, gains 100 %, head-following mode;
// each axis from -1000 to 1000 with neutral 0 and gain 1.0.
constexpr std::array<uint8_t, 4> kCameraControlDefaults = {0x11, 100, 100, 0x01};
// Values are two bytes, low byte first: 0x18, 0xFC is 0xFC18, or -1000, and 0xE8, 0x03 is 0x03E8,
// or 1000.
constexpr std::array<uint8_t, 8> kCameraAxisDefaults = {0x18, 0xFC, 0xE8, 0x03,
                                                        0x00, 0x00, 0xE8, 0x03};
// Take-off course 270, landing pattern 200 m / 20 m / 500 m / 50 m, no flaps.
constexpr std::array<uint8_t, 12> kAtolDefaults = {0, 135, 0xC8, 0, 20, 0, 0xF4, 1, 50, 0, 0, 0};
// A navigation light: LED 1 flashes 0.1 s every second, always on.
constexpr uint8_t kLedDefaults[19] = {19,   0xC1, 7, 13, 15, 17, 0x01, 0x10, 0x05, 0x00,
                                      0x2D, 0,    0, 0,  0,  0,  0,    0,    0};

// A square of 400 m around home at 80 m, flown again and again.
void DefaultMission(std::array<MissionLine, kMissionSlots>& mission) {
    // A default MissionLine carries kMissionEnd, so every slot that is not set below reads as the
    // end of the mission.
    mission.fill(MissionLine{});
    const int16_t corners[4][2] = {{200, 200}, {200, -200}, {-200, -200}, {-200, 200}};
    for (int i = 0; i < 4; ++i) {
        mission[i] = {2, 0, corners[i][0], corners[i][1], 80, 0};
    }
    // Only the command changes here; jump_line stays 0 from the fill, which is the index of the
    // first corner.
    mission[4].command = 254;
}

// Writes in place and does not resize, so the vector must already hold at least 50 bytes: the last
// write below is at 22 + 8 * 3 + 3 = 49.
void DefaultAirframe(std::vector<uint8_t>& a) {
    std::fill(a.begin(), a.end(), 0);
    std::memcpy(a.data(), "Plane     ", 10);
    a[20] = 0x45;  // neutral points: middle for M1, M2 and M4
    // Sets the diagonal of a table with four rows of 8 bytes starting at offset 22, which is
    // offsets 22, 31, 40 and 49.
    for (int m = 0; m < 4; ++m) a[22 + 8 * m + m] = 100;
}

}  // namespace

BoardStore::BoardStore(uint16_t build) : build_(build) {
    // blocks_[i] belongs to kBlocks[i]; Block relies on this shared index. The sizes must be in
    // place before the defaults are copied, since memcpy does not grow a vector.
    for (size_t i = 0; i < blocks_.size(); ++i) blocks_[i].resize(kBlocks[i].size);
    RestoreDefaults();
    // The mission is loaded only here, because RestoreDefaults leaves it alone and a restore must
    // not wipe a mission the station has written.
    DefaultMission(mission_);
}

void BoardStore::RestoreDefaults() {
    current_model_ = 0;
    for (int m = 0; m < kModelCount; ++m) {
        // Names have no terminator. Shorter ones are padded with spaces, so "Wing" is followed by
        // six of them.
        model_names_[m].fill(' ');
        std::memcpy(model_names_[m].data(), kModelNames[m].data(), kModelNames[m].size());
        board_config_[m] = {0, 50, 100, 100, 100, 100};
    }
    // The result of Block is used without a null check here and below, so each id named in this
    // function must stay listed in kBlocks.
    std::memcpy(Block(block::kGeneral)->data(), kGeneralDefaults, sizeof kGeneralDefaults);
    (*Block(block::kModeChannel))[0] = 4;  // RC5
    std::memcpy(Block(block::kTracker)->data(), kTrackerDefaults, sizeof kTrackerDefaults);
    DefaultAirframe(*Block(block::kAirframe));
    std::memcpy(Block(block::kOsdDisplay)->data(), kOsdDefaults, sizeof kOsdDefaults);
    *Block(block::kVario) = {0x90, 0x02};
    *Block(block::kSoundMixer) = {0x0B};
    // Must stay below 3, because ReportConfig uses it directly as an index into mode_of_position_.
    mode_switch_position_ = 0;
    mode_of_position_ = {2, 4, 6};
    camera_control_ = kCameraControlDefaults;
    camera_axes_.fill(kCameraAxisDefaults);
    camera_positions_ = {};
    atol_ = kAtolDefaults;
    led_program_.assign(std::begin(kLedDefaults), std::end(kLedDefaults));
    debug_settings_ = {0, 0, 0x80, 0x3F, 0, 0, 0, 0x3F, 0, 0, 0, 0};  // 1.0, 0.5, 0.0
}

// Decodes the general block afresh on each call. The battery capacity is stored high byte first:
// 0x08, 0x98 gives 0x0898, or 2200 mAh.
FlightSettings BoardStore::Flight() const {
    const auto& g = *Block(block::kGeneral);
    return {g[0], g[1], g[10], (g[16] << 8) | g[17]};
}

void BoardStore::SetCameraPositions(int16_t pan, int16_t tilt, int16_t roll) {
    camera_positions_ = {pan, tilt, roll};
}

// Returns null for an id that is not in kBlocks. The mode switch and the airframe trims are
// handled by the callers before they look here.
std::vector<uint8_t>* BoardStore::Block(uint8_t id) {
    for (size_t i = 0; i < blocks_.size(); ++i) {
        if (kBlocks[i].id == id) return &blocks_[i];
    }
    return nullptr;
}

const std::vector<uint8_t>* BoardStore::Block(uint8_t id) const {
    // Casting const away is sound because the other overload only searches, and the result goes
    // back to being const on return.
    return const_cast<BoardStore*>(this)->Block(id);
}

// True means the message type belongs to the store, not that the write was accepted: short or
// out-of-range payloads are dropped and still return true.
bool BoardStore::Handle(uint8_t type, std::span<const uint8_t> p, BoardSender& out) {
    switch (type) {
        case msg::kRequestBoardConfig:
            // Board configuration is kept per model, so the same request gives another answer
            // after kSelectModel.
            out.Send(msg::kBoardConfig, board_config_[current_model_]);
            return true;
        case msg::kBoardConfigWrite:
            if (p.size() >= 6) std::copy_n(p.begin(), 6, board_config_[current_model_].begin());
            return true;
        case msg::kRestoreDefaults:
            // The size test comes first, so a payload too short to hold the code gets the refusal
            // text as well.
            if (p.size() >= 4 && ByteReader(p).U32BE() == kDefaultRestoreDefaultsCode) {
                RestoreDefaults();
                out.SendText("Defaults restored\r\n");
            } else {
                out.SendText("Restore defaults refused: wrong confirmation code\r\n");
            }
            return true;
        case msg::kRequestCurrentModel:
            ReportModel(out);
            return true;
        case msg::kSelectModel:
            if (!p.empty() && p[0] < kModelCount) current_model_ = p[0];
            return true;
        case msg::kModelNamesRequest:
        case msg::Request(msg::kModelNames):
            ReportModelNames(out);
            return true;
        case msg::kConfigWrite:
            WriteConfig(p);
            return true;
        case msg::kRequestConfigBlock:
            if (!p.empty()) ReportConfig(p[0], out);
            return true;
        case msg::kCameraWrite:
            WriteCamera(p, out);
            return true;
        case msg::kMissionItemWrite:
            WriteMission(p);
            return true;
        case msg::kRequestMissionItem:
            if (!p.empty()) ReportMission(p[0], out);
            return true;
        // With p[0] = 19 and 25 bytes received, the first 19 are stored, length byte included; a
        // length below 15 is ignored and the old program stays.
        case msg::kLedWrite:
            // The first byte is the program's own length; a program that
            // claims more bytes than arrived is refused.
            if (!p.empty() && p[0] >= 15 && p[0] <= p.size())
                led_program_.assign(p.begin(), p.begin() + p[0]);
            return true;
        case msg::kRequestLedSequence:
            if (led_program_.empty())
                out.Send(msg::kLedSequence, {255});
            else
                out.Send(msg::kLedSequence, led_program_);
            return true;
        case msg::kAtolWrite:
            if (p.size() >= atol_.size()) std::copy_n(p.begin(), atol_.size(), atol_.begin());
            return true;
        case msg::kRequestAtolBlock:
            out.Send(msg::kAtolBlock, atol_);
            return true;
        case msg::kAtolTest:
            return true;
        case msg::kDebugSettingsWrite:
            if (p.size() >= debug_settings_.size()) {
                std::copy_n(p.begin(), debug_settings_.size(), debug_settings_.begin());
            }
            return true;
        case msg::kRequestDebugSettings:
            out.Send(msg::kDebugSettings, debug_settings_);
            return true;
        default:
            return false;
    }
}

void BoardStore::WriteConfig(std::span<const uint8_t> p) {
    if (p.empty()) return;
    const uint8_t id = p[0];
    auto q = p.subspan(1);
    // The payload is a position and its mode: {1, 5} makes 5 the mode of position 1. Positions
    // above 2 are dropped.
    if (id == block::kModeSwitch) {
        // The station assigns a mode to the switch position it was shown.
        if (q.size() >= 2 && q[0] < mode_of_position_.size()) mode_of_position_[q[0]] = q[1];
        return;
    }
    // Trims have no storage of their own. They are bytes 12 to 19 of the airframe block, so
    // writing either one changes what the other reports.
    if (id == block::kAirframeTrims) {
        if (q.size() >= 8) std::copy_n(q.begin(), 8, Block(block::kAirframe)->begin() + 12);
        return;
    }
    std::vector<uint8_t>* stored = Block(id);
    // One-shot commands carry no block; a block that arrives short is refused.
    if (stored != nullptr && q.size() >= stored->size()) {
        // Surplus bytes are ignored and the vector keeps its size, so fixed offsets such as those
        // in Flight stay in range.
        std::copy_n(q.begin(), stored->size(), stored->begin());
    }
}

void BoardStore::ReportConfig(uint8_t id, BoardSender& out) const {
    PayloadBuffer b;
    b.w().U8(id);
    if (id == block::kModeSwitch) {
        b.w().U8(mode_switch_position_);
        b.w().U8(mode_of_position_[mode_switch_position_]);
    } else if (id == block::kAirframeTrims) {
        b.w().Bytes(std::span<const uint8_t>(Block(block::kAirframe)->data() + 12, 8));
    } else if (const std::vector<uint8_t>* stored = Block(id)) {
        b.w().Bytes(*stored);
    } else {
        // Leaves before the send, so an unknown id gets no reply at all.
        return;  // not a block this board keeps
    }
    out.Send(msg::kConfigBlock, b);
}

void BoardStore::WriteCamera(std::span<const uint8_t> p, BoardSender& out) {
    if (p.empty()) return;
    auto bytes = p.subspan(1);
    const uint8_t piece = p[0];
    // The first byte selects the action: 10 writes the control bytes, 11 to 13 one axis each, 15
    // is a command whose next byte asks for a report (55) or the defaults (154), and 30 sets the
    // live positions. Other values, or too few bytes, change nothing.
    if (piece == 10 && bytes.size() >= 4) {
        std::copy_n(bytes.begin(), 4, camera_control_.begin());
    } else if (piece >= 11 && piece <= 13 && bytes.size() >= 8) {
        std::copy_n(bytes.begin(), 8, camera_axes_[piece - 11].begin());
    } else if (piece == 15 && !bytes.empty() && bytes[0] == 55) {
        ReportCamera(out);
    } else if (piece == 15 && !bytes.empty() && bytes[0] == 154) {
        // Unlike RestoreDefaults, this keeps the live camera positions.
        camera_control_ = kCameraControlDefaults;
        camera_axes_.fill(kCameraAxisDefaults);
    } else if (piece == 30 && bytes.size() >= 6) {
        ByteReader r(bytes);
        // Declarators are evaluated left to right, so the reads follow the byte order. As
        // arguments of the call below, their order would be unspecified.
        int16_t pan = r.S16BE(), tilt = r.S16BE(), roll = r.S16BE();
        SetCameraPositions(pan, tilt, roll);
    }
}

// Sends five messages, numbered 0 to 4. Pieces 0 to 3 carry what WriteCamera takes as 10 to 13.
void BoardStore::ReportCamera(BoardSender& out) const {
    {
        PayloadBuffer b;
        b.w().U8(0);
        b.w().Bytes(camera_control_);
        out.Send(msg::kCameraPiece, b);
    }
    for (uint8_t axis = 0; axis < 3; ++axis) {
        PayloadBuffer b;
        b.w().U8(axis + 1);
        b.w().Bytes(camera_axes_[axis]);
        out.Send(msg::kCameraPiece, b);
    }
    // Status: pan and tilt angles in tenths of a degree (full travel is 90
    // degrees each way), then the three live positions.
    PayloadBuffer b;
    b.w().U8(4);
    // Position 1000 becomes 900, or 90.0 degrees; -1000 becomes -900, sent in two's complement as
    // 0xFC7C.
    b.w().U16BE(static_cast<uint16_t>(camera_positions_[0] * 9 / 10));
    b.w().U16BE(static_cast<uint16_t>(camera_positions_[1] * 9 / 10));
    for (int16_t v : camera_positions_) b.w().U16BE(static_cast<uint16_t>(v));
    out.Send(msg::kCameraPiece, b);
}

void BoardStore::WriteMission(std::span<const uint8_t> p) {
    // 15 bytes are the index, command and jump line, two 4-byte and two 2-byte values. Checking
    // them all up front means a line is replaced whole or not at all.
    if (p.size() < 15 || p[0] >= kMissionSlots) return;
    ByteReader r(p, 1);
    MissionLine& line = mission_[p[0]];
    line.command = r.U8();
    line.jump_line = r.U8();
    line.p1 = r.S32BE();
    line.p2 = r.S32BE();
    line.p3 = r.S16BE();
    line.p4 = r.S16BE();
}

void BoardStore::ReportMission(uint8_t index, BoardSender& out) const {
    // Indexes past the 200 slots are not answered, so a reader cannot be led
    // round the whole index range.
    if (index >= kMissionSlots) return;
    const MissionLine& line = mission_[index];
    PayloadBuffer b;
    // Fields go out in the order and widths WriteMission reads, so a reply's payload can be
    // written back unchanged.
    b.w().U8(index);
    b.w().U8(line.command);
    b.w().U8(line.jump_line);
    b.w().U32BE(static_cast<uint32_t>(line.p1));
    b.w().U32BE(static_cast<uint32_t>(line.p2));
    b.w().U16BE(static_cast<uint16_t>(line.p3));
    b.w().U16BE(static_cast<uint16_t>(line.p4));
    out.Send(msg::kMissionItem, b);
}

void BoardStore::ReportModel(BoardSender& out) const {
    PayloadBuffer b;
    b.w().U8(current_model_);
    b.w().Bytes(model_names_[current_model_]);
    out.Send(msg::kCurrentModel, b);
}

void BoardStore::ReportModelNames(BoardSender& out) const {
    PayloadBuffer b;
    // Names are sent without separators or a count: 6 times 10 bytes, to be split by width.
    for (const auto& name : model_names_) b.w().Bytes(name);
    out.Send(msg::kModelNames, b);
}

}  // namespace sky::sim
