/*
 * Plays the board's side of the link. Received bytes become frames, which the fault injector
 * keeps, drops or alters before Handle acts on them, while Advance moves the clock and sends what
 * has fallen due. Replies and periodic messages leave through out_ and collect in outbox_. The
 * timers compare against now_ms_, so a timer that is switched on is set to the current time to
 * fire at the next chance. An active bootloader takes over all handling and silences the periodic
 * messages until it reports an outcome.
 */
#include "boardsim/board_core.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "base/file_io.h"
#include "boardsim/osd_picture.h"
#include "boardsim/telemetry_encode.h"
#include "link/flash_transfer.h"
#include "link/message_types.h"

namespace sky::sim {
namespace {

// The longest slice of time the flight model is given at once.
constexpr uint32_t kStepMs = 20;
constexpr uint32_t kStatusPeriodMs = 1000;  // arm state, debug values, navigation target
constexpr uint32_t kRawSensorPeriodMs = 100;
constexpr uint32_t kOsdPeriodMs = 1000;
constexpr uint32_t kCompassPeriodMs = 100;
constexpr uint32_t kCompassDurationMs = 30000;
// With the two offset bytes in front, a picture message carries at most 202 bytes.
constexpr size_t kOsdPiece = 200;
constexpr uint8_t kScriptFlags = 0x08;

constexpr const char* kDemoScript =
    "10 REM Simulated board demo\r\n"
    "20 PRINT \"Hello from the simulated board\"\r\n"
    "30 LET N = 1\r\n"
    "40 PRINT \"Count \"; N\r\n"
    "50 N = N + 1\r\n"
    "60 IF N <= 3 THEN 40\r\n"
    "70 END\r\n";

// Indexed by the mode number; StatusText checks the number against 7, so the two must change
// together.
constexpr const char* kModeNames[] = {"Manual",   "Acro",   "Stable", "Alt Hold",
                                      "Pos Hold", "Return", "Auto"};

std::vector<uint8_t> ScriptImage(std::string_view text) {
    std::vector<uint8_t> image(text.size() + 3, 0);  // flags, text, two closing zeros
    image[0] = kScriptFlags;
    std::copy(text.begin(), text.end(), image.begin() + 1);
    return image;
}

// True when a and b name one file, by any names or links, whether it exists yet or not.
bool NamesOneFile(const std::string& a, const std::string& b) {
    if (IsSameFile(a, b)) return true;
    std::error_code ea, eb;
    // Resolves the part of a path that exists and tidies the rest, so a file not yet written can
    // be compared too: with a plain folder /d/a, "/d/a/../v.img" equals "/d/v.img". A path that
    // cannot be resolved counts as a different file.
    const std::filesystem::path ca = std::filesystem::weakly_canonical(a, ea);
    const std::filesystem::path cb = std::filesystem::weakly_canonical(b, eb);
    return !ea && !eb && ca == cb;
}

}  // namespace

// A call that is a little late keeps the rhythm: due at 1000 with period 1000 and asked at 1010,
// the next time is 2000. After a long gap the missed turns are skipped instead of sent in a burst:
// due at 100 with period 100 and asked at 350, the next is 351.
bool BoardCore::Periodic::Due(uint32_t now, uint32_t period) {
    if (!on || now < next_ms) return false;
    next_ms = std::max(next_ms + period, now + 1);
    return true;
}

// builder_ gets the address of outbox_ and out_ is built on builder_, which is how everything sent
// through out_ reaches the outbox and its faults.
BoardCore::BoardCore(BoardOptions options)
    : outbox_(options.faults),
      builder_(stats_, &outbox_),
      out_(builder_),
      store_(options.build),
      voice_(msg::kVoiceArea, kVoiceAreaBytes, options.voice_image_path),
      script_(msg::kScriptArea, kScriptAreaBytes, options.script_image_path),
      streams_{{{msg::kRadioInputs},
                {msg::kServoOutputs},
                {msg::kAttitude},
                {msg::kNavigation},
                {msg::kGps},
                {msg::kPower}}} {
    // One file for both areas would let each upload replace the other's image.
    if (!options.voice_image_path.empty() && !options.script_image_path.empty() &&
        NamesOneFile(options.voice_image_path, options.script_image_path)) {
        throw std::runtime_error("the voice pack image " + options.voice_image_path +
                                 " and the script image " + options.script_image_path +
                                 " are one file; each area needs a file of its own");
    }
    // The demo goes in before the load, so that a script file that exists replaces it and the demo
    // remains otherwise.
    script_.SetImage(ScriptImage(kDemoScript));
    voice_.Load();
    script_.Load();
}

// The swap empties notes_, so each note is handed out once.
std::vector<std::string> BoardCore::TakeNotes() {
    std::vector<std::string> notes;
    notes.swap(notes_);
    return notes;
}

// receiver_ lives on between calls, so a frame may arrive split over several of them. The link
// counts gathered here are discarded.
void BoardCore::Receive(std::span<const uint8_t> bytes) {
    TLinkStats received;
    FeedReceiver(receiver_, received, bytes, *this);
}

void BoardCore::OnFrame(const TFrameReceiver& frame) {
    const std::span<const uint8_t> p = frame.Payload();
    switch (outbox_.NextReceivedFrame()) {
        case FaultInjector::Arrival::keep:
            Handle(frame.type, p);
            break;
        case FaultInjector::Arrival::drop:
            break;
        case FaultInjector::Arrival::corrupt:
            // The same bit flipped in the last two bytes leaves the XOR check
            // as it was; with fewer bytes the check fails and nothing is done.
            if (p.size() >= 2) {
                // The payload is read-only, so the change is made in a copy; it must not be longer
                // than this buffer.
                std::array<uint8_t, 256> changed{};
                std::copy(p.begin(), p.end(), changed.begin());
                // For example 0x41 and 0x02 become 0x51 and 0x12, and both pairs XOR to 0x43.
                changed[p.size() - 1] ^= 0x10;
                changed[p.size() - 2] ^= 0x10;
                Handle(frame.type, std::span<const uint8_t>(changed.data(), p.size()));
            }
            break;
    }
    // Dropped and altered frames count too. Counting comes after the handling, so the replies to
    // this frame are sent before it is counted.
    outbox_.CountReceivedFrame();
}

// Cuts the time into steps: 50 ms runs as 20, 20 and 10. Messages go out before each step, showing
// the state at its start, so one falling due exactly at the end of the call waits for the next
// call.
void BoardCore::Advance(uint32_t ms) {
    while (ms > 0) {
        const uint32_t step = std::min(ms, kStepMs);
        SendDueMessages();
        flight_.Step(step, store_);
        now_ms_ += step;
        ms -= step;
    }
}

bool BoardCore::Listening() const {
    return std::any_of(streams_.begin(), streams_.end(),
                       [](const Stream& s) { return s.rate < Stream::kOff; });
}

void BoardCore::SendDueMessages() {
    if (bootloader_.active()) return;
    for (Stream& s : streams_) {
        if (s.rate >= Stream::kOff || now_ms_ < s.next_ms) continue;
        // Rate 0 means every 100 ms, and rate 4 every 500 ms.
        const uint32_t period = (s.rate + 1u) * 100;
        s.next_ms = std::max(s.next_ms + period, now_ms_ + 1);
        SendTelemetry(s.type);
    }
    const bool listening = Listening();
    // When the first stream is switched on, the status messages start at once; an old next_ms
    // could hold them back for up to a second.
    if (listening && !status_.on) status_.next_ms = now_ms_;
    status_.on = listening;
    if (status_.Due(now_ms_, kStatusPeriodMs)) {
        SendTelemetry(msg::kArmState);
        PayloadBuffer debug;
        EncodeDebugValues(flight_.state(), now_ms_, debug);
        out_.Send(msg::kDebugValues, debug);
        if (flight_.state().mode == static_cast<uint8_t>(FlightMode::kAuto)) {
            SendPosition(block::kNavTarget);
        }
    }
    if (raw_sensors_.Due(now_ms_, kRawSensorPeriodMs)) {
        PayloadBuffer b;
        EncodeRawSensors(flight_.state(), now_ms_, b);
        out_.Send(msg::kConfigBlock, b);
    }
    if (osd_.Due(now_ms_, kOsdPeriodMs)) SendOsdPicture();
    if (compass_.Due(now_ms_, kCompassPeriodMs)) SendCompassSample();
    // Checked after the sample is sent, so a sample due at the very end still goes out before the
    // closing text.
    if (compass_.on && now_ms_ >= compass_end_ms_) {
        compass_.on = false;
        out_.SendText("\r\nCompass calibration finished\r\n> ");
        out_.Send(msg::kOpenTerminal, std::span<const uint8_t>());
    }
}

void BoardCore::SendTelemetry(uint8_t type) {
    PayloadBuffer b;
    EncodeTelemetry(type, flight_.state(), b);
    out_.Send(type, b);
}

// Any block other than kHome gets the navigation target's position.
void BoardCore::SendPosition(uint8_t block_id) {
    const FlightState& s = flight_.state();
    PayloadBuffer b;
    if (block_id == block::kHome) {
        EncodePositionBlock(block_id, s.home_lat, s.home_lon, b);
    } else {
        EncodePositionBlock(block_id, s.target_lat, s.target_lon, b);
    }
    out_.Send(msg::kConfigBlock, b);
}

// Commands that need a payload ignore an empty one without replying. Types with no case of their
// own go to store_, which also gets the configuration messages that are not handled here.
void BoardCore::Handle(uint8_t type, std::span<const uint8_t> p) {
    if (bootloader_.active()) {
        HandleBootloader(type, p);
        return;
    }
    switch (type) {
        case msg::kRequestVersion: {
            PayloadBuffer b;
            b.w().U16BE(2);
            b.w().U16BE(0);
            // Three big-endian numbers: build 6088 is sent as 00 02 00 00 17 C8.
            b.w().U16BE(store_.build());
            out_.Send(msg::kFirmwareVersion, b);
            return;
        }
        case msg::kArm:
            if (p.empty()) return;
            flight_.SetArmed(p[0] != 0);
            // A step of 0 ms lets the flight model run with the new setting before its state is
            // sent, without moving the clock.
            flight_.Step(0, store_);
            SendTelemetry(msg::kArmState);
            return;
        case msg::kFlightMode:
            if (p.empty()) return;
            flight_.SetMode(p[0]);
            if (p[0] == static_cast<uint8_t>(FlightMode::kAuto)) {
                flight_.Step(0, store_);
                SendPosition(block::kNavTarget);
            }
            return;
        case msg::kRateRadioInputs:
        case msg::kRateServoOutputs:
        case msg::kRateAttitude:
        case msg::kRateNavigation:
        case msg::kRateGps:
        case msg::kRatePower:
            if (!p.empty()) SetRate(type, p[0]);
            return;
        case msg::kJoystick:
            flight_.OnJoystick(p);
            return;
        case msg::kSimSensors1:
        case msg::kSimSensors2:
        case msg::kSimSensors3:
            flight_.OnSimulatorData(type, p);
            // Only the third kind of simulator message is answered, so a set of all three brings
            // one reply.
            if (type == msg::kSimSensors3 && flight_.simulator_active()) {
                PayloadBuffer inputs;
                EncodeSimulatorInputs(flight_.state(), inputs);
                out_.Send(msg::kSimInputs, inputs);
                SendTelemetry(msg::kServoOutputs);
            }
            return;
        case msg::kResetLevel:
            if (!p.empty() && p[0] == 1) out_.SendText("Level reset\r\n");
            return;
        case msg::kCompassSave:
        case msg::kCompassCancel:
            HandleCompass(type, p);
            return;
        case msg::kConfigWrite:
            if (!HandleConfigCommand(p)) store_.Handle(type, p, out_);
            return;
        case msg::kRequestConfigBlock:
            // These two positions come from the flight state, so the request must not reach
            // store_.
            if (!p.empty() && (p[0] == block::kHome || p[0] == block::kNavTarget)) {
                SendPosition(p[0]);
            } else {
                store_.Handle(type, p, out_);
            }
            return;
        case msg::kTerminalInput:
            command_line_.Receive(p, *this, out_);
            return;
        case msg::kVoiceArea:
            voice_.Handle(p, out_, notes_);
            return;
        case msg::kScriptArea:
            if (!p.empty() && p[0] == flash::kRestartScript) {
                CommandLine::RunScript(*this, out_);
                out_.Send(msg::kOpenTerminal, std::span<const uint8_t>());
            } else {
                script_.Handle(p, out_, notes_);
            }
            return;
        case msg::kBootloaderStart:
            bootloader_.Enter(p, out_);
            return;
        default:
            store_.Handle(type, p, out_);
            return;
    }
}

void BoardCore::HandleBootloader(uint8_t type, std::span<const uint8_t> p) {
    switch (bootloader_.Handle(type, p, out_)) {
        case Bootloader::Outcome::kNone:
            return;
        case Bootloader::Outcome::kFlashed: {
            // Flashing raises the build by one, 6088 to 6089, and stops at 32767, the highest
            // build the command line accepts.
            const uint16_t build = static_cast<uint16_t>(std::min(store_.build() + 1, 32767));
            store_.set_build(build);
            // Restart turns the streams off first; the text afterwards is sent directly and does
            // not depend on them.
            Restart();
            out_.SendText("Firmware updated to build 2.0." + std::to_string(build) + "\r\n");
            return;
        }
        case Bootloader::Outcome::kRejected:
            Restart();
            out_.SendText("Firmware image check failed; build 2.0." +
                          std::to_string(store_.build()) + " kept\r\n");
            return;
    }
}

// Returns true when the command was dealt with here; false tells Handle to pass the same payload
// to store_.
bool BoardCore::HandleConfigCommand(std::span<const uint8_t> p) {
    if (p.empty()) return false;
    // A command without a second byte counts as off.
    const bool on = p.size() >= 2 && p[1] != 0;
    switch (p[0]) {
        case block::kSetHome:
            flight_.SetHomeHere();
            SendPosition(block::kHome);
            return true;
        case block::kOsdCapture:
            osd_ = {on, now_ms_};
            return true;
        case block::kRawSensors:
            raw_sensors_ = {on, now_ms_};
            return true;
        default:
            return false;
    }
}

void BoardCore::HandleCompass(uint8_t type, std::span<const uint8_t> p) {
    if (type == msg::kCompassSave) {
        // One zero byte and twelve data bytes make 13. A save that fails this test returns early
        // and leaves a running calibration running.
        if (p.size() < 13 || p[0] != 0) return;
        ByteReader r(p, 1);
        for (int16_t& v : compass_calibration_) v = r.S16BE();
        out_.SendText("Compass calibration saved\r\n");
    } else if (!p.empty() && p[0] == 0) {
        // Must come before the flag is cleared below, since the text is meant for a calibration
        // still under way.
        if (compass_.on) out_.SendText("Compass calibration cancelled\r\n");
    }
    compass_.on = false;
}

// Calling this during a calibration starts the 30 seconds afresh.
void BoardCore::StartCompassCalibration() {
    compass_ = {true, now_ms_};
    compass_end_ms_ = now_ms_ + kCompassDurationMs;
}

void BoardCore::SendCompassSample() {
    // The board turned slowly through every direction: a sphere of about 420
    // counts around a hard-iron offset.
    const double t = now_ms_ / 1000.0;
    // In radians: a makes a full turn in about 7 s, while b swings 1.4 to either side in about 17
    // s, so the samples spread over the sphere.
    const double a = t * 0.9, b = std::sin(t * 0.37) * 1.4;
    PayloadBuffer s;
    // The cast through int16_t keeps negative values as two's complement, -20 becoming FF EC;
    // converting a negative double straight to unsigned is undefined.
    s.w().U16BE(static_cast<uint16_t>(static_cast<int16_t>(35 + 420 * std::cos(a) * std::cos(b))));
    s.w().U16BE(static_cast<uint16_t>(static_cast<int16_t>(-20 + 420 * std::sin(a) * std::cos(b))));
    s.w().U16BE(static_cast<uint16_t>(static_cast<int16_t>(12 + 380 * std::sin(b))));
    out_.Send(msg::kCompassSample, s);
}

// Each piece starts with its offset in the compressed data: 450 bytes go out as 200 at 0, 200 at
// 200 and 50 at 400. The offset has 16 bits, which bounds the picture's size.
void BoardCore::SendOsdPicture() {
    const std::vector<uint8_t> compressed = CompressOsd(RenderOsd(flight_.state()));
    for (size_t at = 0; at < compressed.size(); at += kOsdPiece) {
        PayloadBuffer b;
        b.w().U16BE(static_cast<uint16_t>(at));
        const size_t n = std::min(kOsdPiece, compressed.size() - at);
        b.w().Bytes(std::span<const uint8_t>(compressed.data() + at, n));
        out_.Send(msg::kOsdPiece, b);
    }
}

void BoardCore::SetRate(uint8_t type, uint8_t rate) {
    for (Stream& s : streams_) {
        if (s.type != type) continue;
        s.rate = rate;
        // Makes the stream due at once, so a new rate need not wait out the old period.
        s.next_ms = now_ms_;
    }
}

// status_ needs no line here, as SendDueMessages clears it once no stream is on. The flight state
// is left as it was.
void BoardCore::Restart() {
    for (Stream& s : streams_) s.rate = Stream::kOff;
    raw_sensors_.on = false;
    osd_.on = false;
    compass_.on = false;
}

std::string BoardCore::StatusText() const {
    const FlightState& s = flight_.state();
    char text[256];
    // Text beyond 255 characters would be cut off. Speed is turned from m/s into km/h, so 10
    // prints as 36.
    std::snprintf(text, sizeof text,
                  "%s, mode %s, line %d\r\nposition %.6f %.6f, altitude %.0f m, speed %.0f km/h\r\n"
                  "battery %.1f V, %.0f mAh used, RSSI %d %%\r\n",
                  s.armed ? "ARMED" : "DISARMED", s.mode < 7 ? kModeNames[s.mode] : "?",
                  s.mission_line, s.lat, s.lon, s.altitude, s.ground_speed * 3.6, s.vbat1, s.mah,
                  s.rssi);
    return text;
}

std::string BoardCore::ScriptText() const {
    const std::vector<uint8_t>& image = script_.image();
    // Guards the start one past the flags byte, which an empty image does not have.
    if (image.size() < 2) return {};
    // The text ends at the first zero byte, or at the image's end if there is none.
    auto end = std::find(image.begin() + 1, image.end(), 0);
    return std::string(image.begin() + 1, end);
}

}  // namespace sky::sim
