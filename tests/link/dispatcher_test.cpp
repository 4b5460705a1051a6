/*
 * Feeds encoded frames to a link and checks what each leaves behind: decoded telemetry, kept
 * configuration blocks, flags, and calls to the listener. In the fixture tests, Receive wraps a
 * type and payload into a frame and passes it to Feed, which updates the link's state and calls
 * the recorder, whose log holds entries such as "board:6". Frames that are unknown or too short
 * must leave both state and log as they were. The tests outside the fixture work on the
 * configuration memory directly or attach a small probe to a link of their own.
 */
#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "link/capture_port.h"
#include "link/link.h"
#include "link/message_types.h"
#include "tests/support/link_recorder.h"

namespace sky {
namespace {

using Bytes = std::vector<uint8_t>;

// Attaches the recorder before the first byte arrives, so events.calls holds the calls from the
// start of each test.
class Dispatch : public ::testing::Test {
protected:
    Dispatch() { link.SetEvents(&events); }
    void Receive(uint8_t type, const Bytes& payload) { link.Feed(EncodeFrame(type, payload)); }

    TLink link;
    test::LinkRecorder events;
};

// One row of the layout table. The payload leaves out the framing, which EncodeFrame adds, and the
// check sees the state left by that single frame.
struct DecodeCase {
    const char* name;
    uint8_t type;
    Bytes payload;
    std::function<void(const TLinkState&)> check;
};

TEST_F(Dispatch, TelemetryLayouts) {
    const DecodeCase cases[] = {
        {"version", 1, {0, 2, 0, 0, 0x17, 0xC8},
         [](const TLinkState& s) {
             EXPECT_EQ(s.telemetry.fw_version.major, 2);
             // Multi-byte values arrive high byte first: 0x17C8 is 23 * 256 + 200 = 6088.
             EXPECT_EQ(s.telemetry.fw_version.build, 6088);
         }},
        {"armed", 3, {5}, [](const TLinkState& s) { EXPECT_EQ(s.telemetry.armed, 5); }},
        {"sim inputs", 14, {0xFF, 0xFF, 0, 100, 0x80, 0},
         [](const TLinkState& s) {
             // The pairs are signed: 0xFFFF reads as -1 and 0x8000 as -32768, the lowest 16-bit
             // value.
             EXPECT_EQ(s.telemetry.sim_in, (std::array<int16_t, 3>{-1, 100, -32768}));
         }},
        {"radio all 3000", 30, {0x0B, 0xB8, 0x0B, 0xB8, 0x0B, 0xB8, 0x0B, 0xB8, 0x0B, 0xB8, 0x0B, 0xB8, 0x0B, 0xB8, 0x0B, 0xB8},
         [](const TLinkState& s) { EXPECT_EQ(s.telemetry.RC, (std::array<int32_t, 8>{})); }},
        {"servo 1800 and 4200", 31, {0x07, 0x08, 0x10, 0x68, 0, 0, 0xFF, 0xFF, 0x0B, 0xB8, 0x0B, 0xB8, 0x0B, 0xB8, 0x0B, 0xB8},
         [](const TLinkState& s) {
             // Outputs are kept relative to 3000: 0x0708 is 1800 and gives -1200, 0x1068 is 4200
             // and gives 1200. The raw value is unsigned, so 0xFFFF gives 65535 - 3000 = 62535 and
             // not -3001; the field must be wider than 16 bits.
             EXPECT_EQ(s.telemetry.M[0], -1200);
             EXPECT_EQ(s.telemetry.M[1], 1200);
             EXPECT_EQ(s.telemetry.M[2], -3000);
             EXPECT_EQ(s.telemetry.M[3], 62535);
         }},
        {"attitude yaw 3599", 32, {0xFF, 0x9C, 0x00, 0x32, 0x0E, 0x0F, 0x01, 0x2C},
         [](const TLinkState& s) {
             EXPECT_EQ(s.telemetry.roll, -100);
             EXPECT_EQ(s.telemetry.pitch, 50);
             EXPECT_EQ(s.telemetry.yaw, 3599);
             EXPECT_EQ(s.telemetry.att_extra, 300);
             // The heading is the yaw in tenths: 3599 becomes 359.9.
             EXPECT_EQ(s.telemetry.heading, 359.9f);
         }},
        {"navigation", 33, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x9C, 0xF6, 0x00, 0x20, 6, 12},
         [](const TLinkState& s) {
             EXPECT_EQ(s.telemetry.spd_g, -2);
             // The altitude takes four bytes, 0xFFFFFF9C = -100, while the temperature after it is
             // a single signed byte, 0xF6 = -10.
             EXPECT_EQ(s.telemetry.baro_alt, -100);
             EXPECT_EQ(s.telemetry.tempC, -10);
             EXPECT_EQ(s.telemetry.spd_a, 32);
             EXPECT_EQ(s.telemetry.flight_mode, 6);
             EXPECT_EQ(s.telemetry.mission_line, 12);
         }},
        {"gps lat 1e7", 34, {3, 9, 12, 0x00, 0x98, 0x96, 0x80, 0xFE, 0xCE, 0xD3, 0x00, 0x01, 0x2C},
         [](const TLinkState& s) {
             EXPECT_TRUE(s.telemetry.fix_valid);
             EXPECT_EQ(s.telemetry.sats, 9);
             EXPECT_EQ(s.telemetry.hdop, 12);
             // An exact comparison, so the order of the arithmetic matters: the float constant is
             // widened, multiplied by 10000000, and rounded to float once at the end. Rounding
             // elsewhere could give a neighbouring value.
             EXPECT_EQ(s.telemetry.lat, static_cast<float>(10000000 * static_cast<long double>(1e-7f)));
             EXPECT_FLOAT_EQ(s.telemetry.lat, 1.0f);
             // The double copy takes the already rounded float, so it is no more precise than lat.
             EXPECT_EQ(s.telemetry.vehicle_lat, static_cast<double>(s.telemetry.lat));
             EXPECT_FLOAT_EQ(s.telemetry.lon, -2.0f);
             EXPECT_EQ(s.telemetry.alt, 300);
         }},
        {"gps no receiver", 34, {255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         [](const TLinkState& s) { EXPECT_FALSE(s.telemetry.fix_valid); }},
        {"power", 36, {0, 126, 0, 15, 0x01, 0xF4, 0, 50, 0, 87},
         [](const TLinkState& s) {
             EXPECT_EQ(s.telemetry.Vbat1, 126);
             EXPECT_EQ(s.telemetry.Current, 15);
             EXPECT_EQ(s.telemetry.mAh, 500);
             EXPECT_EQ(s.telemetry.Vbat2, 50);
             EXPECT_EQ(s.telemetry.RSSI, 87);
         }},
        {"home block 51", 27, {51, 0x00, 0x98, 0x96, 0x80, 0xFE, 0xCE, 0xD3, 0x00},
         [](const TLinkState& s) {
             // The first byte, 51, selects the block and the coordinates start after it. Block 50
             // has the same layout but fills the target and leaves home_from_board unset.
             EXPECT_NEAR(s.telemetry.home_lat, 1.0, 1e-7);
             EXPECT_NEAR(s.telemetry.home_lon, -2.0, 1e-7);
             EXPECT_TRUE(s.telemetry.home_from_board);
         }},
        {"target block 50", 27, {50, 0x00, 0x98, 0x96, 0x80, 0x00, 0x98, 0x96, 0x80},
         [](const TLinkState& s) {
             EXPECT_NEAR(s.telemetry.target_lat, 1.0, 1e-7);
             EXPECT_NEAR(s.telemetry.target_lon, 1.0, 1e-7);
             EXPECT_FALSE(s.telemetry.home_from_board);
         }},
        {"raw sensors block 100", 27, {100, 0, 1, 0, 2, 0, 3, 0xFF, 0xFF, 0, 5, 0, 6, 0, 7, 0, 8, 0x80, 0},
         [](const TLinkState& s) {
             // Nine signed 16-bit values follow the block number, three for each sensor, so acc_x
             // is the fourth, 0xFFFF = -1, and mag_z the ninth.
             EXPECT_EQ(s.telemetry.gyro_x, 1);
             EXPECT_EQ(s.telemetry.acc_x, -1);
             EXPECT_EQ(s.telemetry.mag_z, -32768);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new link for each row keeps state from leaking: the home row sets home_from_board,
        // which the target row expects to be false.
        TLink fresh;
        fresh.Feed(EncodeFrame(c.type, c.payload));
        // Tells a frame lost in the framing from one that arrived but was decoded wrongly.
        EXPECT_EQ(fresh.stats.good_frames, 1u);
        c.check(fresh);
    }
}

TEST_F(Dispatch, CompassSamplesTrackExtremes) {
    Receive(35, {0, 100, 0xFF, 0xCE, 0x01, 0x2C});  // 100, -50, 300
    // A reference, so the checks after the second sample see the updated values.
    const TCompassCal& c = link.compass;
    EXPECT_EQ(c.min_x, 100);
    EXPECT_EQ(c.max_x, 100);
    EXPECT_EQ(c.centre_x, 100);
    EXPECT_EQ(c.centre_y, -50);
    EXPECT_EQ(c.centre_z, 300);
    // After one sample the lowest and highest values are equal. The scale stays 0 for this empty
    // range, where a division would fail.
    EXPECT_EQ(c.scale_x, 0);
    Receive(35, {0xFF, 0x9C, 0, 50, 0, 100});  // -100, 50, 100
    EXPECT_EQ(c.centre_x, 0);
    // The x range is now -100 to 100, so the centre is 0 and the scale is 600000 / 200 = 3000.
    EXPECT_EQ(c.scale_x, 3000);
    EXPECT_EQ(c.raw_y, 50);
    // A range of 18 counts gives 33333, kept as its low 16 bits.
    TLink fresh;
    fresh.Feed(EncodeFrame(35, {0, 0, 0, 0, 0, 0}));
    fresh.Feed(EncodeFrame(35, {0, 18, 0, 0, 0, 0}));
    // 600000 / 18 is 33333, too large for a signed 16-bit field, so the kept value is 33333 -
    // 65536 = -32203.
    EXPECT_EQ(fresh.compass.scale_x, static_cast<int16_t>(33333));
}

TEST_F(Dispatch, VersionCheckWarnsOncePerIdentification) {
    auto version = [&](uint16_t build) {
        Receive(1, {0, 2, 0, 0, static_cast<uint8_t>(build >> 8), static_cast<uint8_t>(build)});
    };
    // Too old a build is refused without this warning, which is for builds that are accepted but
    // outdated.
    version(2999);
    EXPECT_FALSE(link.flags.version_ok);
    EXPECT_TRUE(events.warnings.empty());

    // The second report arrives with version_ok already set and adds no warning, so a board
    // repeating its version does not flood the user.
    version(5000);
    version(5000);
    EXPECT_TRUE(link.flags.version_ok);
    ASSERT_EQ(events.warnings.size(), 1u);
    EXPECT_EQ(events.warnings[0],
              "WARNING!\nThe Q board firmware build 2.0.5000 is outdated!\nSome GCS features might "
              "not work properly.");

    link.flags.version_ok = false;  // what Read does
    version(5000);
    EXPECT_EQ(events.warnings.size(), 2u);

    link.flags.version_ok = false;
    version(6088);
    EXPECT_TRUE(link.flags.version_ok);
    // As a signed 16-bit number 40000 is -25536, which falls below the lowest accepted build. The
    // warning count stays at 2.
    version(40000);  // negative as a signed build: accepted, then refused again
    EXPECT_FALSE(link.flags.version_ok);
    EXPECT_EQ(events.warnings.size(), 2u);
}

TEST_F(Dispatch, RoutesServiceMessagesWithTheirBytes) {
    // The number after the colon is the count of bytes handed to the listener, not the payload's
    // length. Frame 24 carries 7 bytes but passes on 6, and frames 27 and 28 lose their leading
    // number, so 12 bytes become "block10:11".
    const std::pair<Bytes, const char*> cases[] = {
        {EncodeFrame(4, {}), "terminal:0"},
        {EncodeFrame(24, {1, 2, 3, 4, 5, 6, 7}), "board:6"},
        {EncodeFrame(27, {10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}), "block10:11"},
        {EncodeFrame(28, {4, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5}), "piece4:10"},
        {EncodeFrame(29, Bytes(15, 1)), "mission:15"},
        {EncodeFrame(37, Bytes(40, 1)), "osd:40"},
        {EncodeFrame(40, Bytes(11, 65)), "model:11"},
        {EncodeFrame(41, {1, 2, 3}), "led:3"},
        {EncodeFrame(42, Bytes(60, 65)), "names:60"},
        {EncodeFrame(43, Bytes(12, 0)), "atol:12"},
        {EncodeFrame(50, {2, 0, 0, 0x80, 0x3F}), "debug:5"},
        {EncodeFrame(51, Bytes(12, 0)), "debugset:12"},
        {EncodeFrame(55, {'o', 'k'}), "text:2"},
        {EncodeFrame(57, {128, 1, 2}), "flash57:3"},
        {EncodeFrame(58, {130}), "flash58:1"},
        {EncodeFrame(60, {}), "wrongboot:0"},
        {EncodeFrame(0xA8, Bytes(11, 66)), "model:11"},  // bit 7 is masked
    };
    for (const auto& [frame, want] : cases) {
        // Cleared for each row because only the first call is compared: block 10, for one, causes
        // a second call for the guard.
        events.calls.clear();
        link.Feed(frame);
        ASSERT_FALSE(events.calls.empty()) << want;
        EXPECT_EQ(events.calls[0], want);
    }
}

// The listener hears of the block before the guard call, and the guard stands at 3 once Feed has
// returned.
TEST_F(Dispatch, TrackerBlockArmsTheEchoGuard) {
    Receive(27, Bytes{10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    EXPECT_EQ(link.flags.ConfigEchoGuard, 3);
    EXPECT_EQ(events.calls, (std::vector<std::string>{"block10:11", "guard:0"}));
}

TEST_F(Dispatch, KeepsBoardConfigurationAirframeAndTakeOffLandingBlocks) {
    // Copies the bytes out of the link's memory, so a result can be compared with a plain vector.
    const auto kept = [this](BlockFamily family, uint8_t id) {
        const auto bytes = link.config.Get({family, id});
        return Bytes(bytes.begin(), bytes.end());
    };
    // The layout has six bytes, so the trailing 0xEE must be dropped and not kept.
    Receive(24, {9, 150, 29, 100, 1, 0, 0xEE});
    EXPECT_EQ(kept(BlockFamily::kBoardConfig, 0), (Bytes{9, 150, 29, 100, 1, 0}));
    Bytes atol(12);
    std::iota(atol.begin(), atol.end(), uint8_t{1});
    Receive(43, atol);
    EXPECT_EQ(kept(BlockFamily::kAtol, 0), atol);

    // Counting up from 60 makes the first byte the block number and gives the record 61 to 146,
    // all different, so a shifted copy would show.
    Bytes airframe(87);
    std::iota(airframe.begin(), airframe.end(), uint8_t{60});  // block id 60, then 86 bytes
    Receive(27, airframe);
    const Bytes record(airframe.begin() + 1, airframe.end());
    EXPECT_EQ(kept(BlockFamily::kConfig, 60), record);
    // Block 69 replaces the record's trims, bytes 12..19, and nothing else.
    Receive(27, {69, 0x81, 2, 3, 4, 5, 6, 7, 0x7F});
    Bytes trimmed = record;
    const Bytes trims = {0x81, 2, 3, 4, 5, 6, 7, 0x7F};
    std::copy(trims.begin(), trims.end(), trimmed.begin() + 12);
    EXPECT_EQ(kept(BlockFamily::kConfig, 60), trimmed);
    // The listener is told of block 69 under its own number and size, although its bytes are kept
    // inside the record of block 60.
    EXPECT_EQ(events.calls,
              (std::vector<std::string>{"board:6", "atol:12", "block60:86", "block69:8"}));

    Receive(27, {69, 1, 2, 3});  // short: the record stays
    EXPECT_EQ(kept(BlockFamily::kConfig, 60), trimmed);
}

TEST_F(Dispatch, UnknownIdsAndIdleBootloaderChangeNothing) {
    const TTelemetry before = link.telemetry;
    Receive(27, {5, 1, 2, 3});
    Receive(28, {7, 1, 2, 3, 4, 5, 6, 7, 8});
    Receive(125, {0});  // no firmware update running
    Receive(99, {1, 2, 3});
    link.Feed(Bytes{0xCB, 0x00, 0xCB});
    EXPECT_TRUE(events.calls.empty());
    EXPECT_EQ(link.telemetry, before);
    // The same frame that was ignored above reaches the listener once an update is marked as
    // running.
    link.flags.fw_busy = true;
    Receive(125, {0});
    EXPECT_EQ(events.calls, (std::vector<std::string>{"boot:1"}));
}

TEST_F(Dispatch, ShortFramesChangeNothing) {
    const TLinkState before = link;
    for (int type = 0; type < 128; ++type) {
        // Tries each length below the required one. A type with no fixed size gives 0 here and is
        // passed over by the inner loop.
        size_t need = FixedPayloadSize(static_cast<uint8_t>(type));
        for (size_t size = 0; size < need; ++size) {
            Receive(static_cast<uint8_t>(type), Bytes(size, 0x55));
        }
    }
    for (int id = 0; id < 256; ++id) {
        size_t need = FixedConfigBlockSize(static_cast<uint8_t>(id));
        for (size_t size = 0; size < need; ++size) {
            // The required size counts the bytes after the block number, hence the one extra byte.
            Bytes p(size + 1, 0x55);
            p[0] = static_cast<uint8_t>(id);
            Receive(27, p);
        }
    }
    for (int piece = 0; piece < 256; ++piece) {
        for (size_t size = 0; size < CameraPieceSize(static_cast<uint8_t>(piece)); ++size) {
            Bytes p(size + 1, 0x55);
            p[0] = static_cast<uint8_t>(piece);
            Receive(28, p);
        }
    }
    // Written out by hand, so these cases do not depend on the size functions used above: 3 bytes
    // where piece 0 needs 4, 9 where piece 4 needs 10, and payloads without even a number.
    Receive(28, {0, 1, 2, 3});  // piece 0 needs 4 bytes after the number
    Receive(28, {4, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    Receive(28, {});
    Receive(27, {});
    // The link's stats are not compared, so this makes no claim about the frame counters.
    EXPECT_EQ(link.telemetry, before.telemetry);
    EXPECT_EQ(link.compass, before.compass);
    EXPECT_EQ(link.flags, before.flags);
    EXPECT_EQ(link.config, before.config);
    EXPECT_TRUE(events.calls.empty());
}

TEST_F(Dispatch, KeepsConfigurationBlocksZeroFilledUntilReported) {
    struct Case {
        uint8_t type;
        uint8_t id;
        size_t size;
    };
    // One link serves all rows, so each block must still be zero when its turn comes: a report for
    // one key must not write into another.
    const Case kept[] = {
        {27, 2, 21}, {27, 3, 1}, {27, 4, 2}, {27, 10, 11}, {27, 70, 6}, {27, 80, 2},
        {27, 90, 1}, {28, 0, 4}, {28, 1, 8}, {28, 2, 8},   {28, 3, 8},  {28, 4, 10},
    };
    for (const Case& c : kept) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.id));
        // A block family has the same number as its frame type, 27 for configuration and 28 for
        // camera, which is what makes this cast valid.
        const BlockKey key{static_cast<BlockFamily>(c.type), c.id};
        EXPECT_EQ(Bytes(link.config.Get(key).begin(), link.config.Get(key).end()),
                  Bytes(c.size, 0));
        // A longer report keeps the layout's bytes; the window gets exactly those.
        Bytes p = {c.id};
        // Sends three bytes too many. For block 3, with size 1, the payload is 3, 4, 5, 6, 7 and
        // only the 4 may be kept.
        for (size_t i = 0; i < c.size + 3; ++i) p.push_back(static_cast<uint8_t>(c.id + i + 1));
        events.calls.clear();
        Receive(c.type, p);
        const Bytes want(p.begin() + 1, p.begin() + 1 + static_cast<long>(c.size));
        EXPECT_EQ(Bytes(link.config.Get(key).begin(), link.config.Get(key).end()), want);
        EXPECT_EQ(link.config.Reports(key), 1u);
        ASSERT_FALSE(events.calls.empty());
        EXPECT_EQ(events.calls[0], (c.type == 27 ? "block" : "piece") + std::to_string(c.id) + ":" +
                                       std::to_string(c.size));
    }
}

TEST_F(Dispatch, UnknownBlocksAndPiecesAreNotKept) {
    const TConfigMemory before = link.config;
    Receive(27, {5, 1, 2, 3});
    Receive(28, {7, 1, 2, 3, 4, 5, 6, 7, 8});
    // Ten bytes would be enough for piece 4, the longest in the table above, so it is the number 5
    // that is refused and not the length.
    Receive(28, {5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    EXPECT_EQ(link.config, before);
    EXPECT_TRUE(link.config.Get({BlockFamily::kConfig, 5}).empty());
    EXPECT_EQ(link.config.Reports({BlockFamily::kCamera, 7}), 0u);
    // The memory itself refuses an unknown key, even when the dispatcher is not involved.
    EXPECT_FALSE(link.config.Store({BlockFamily::kConfig, 5}, Bytes(8, 1)));
    EXPECT_TRUE(events.calls.empty());
}

// The tracker and camera mount tabs change the kept copy before sending it
// back; that is no report of the board.
TEST(ConfigMemory, EditsChangeTheCopyWithoutCountingAReport) {
    TConfigMemory memory;
    const BlockKey tracker{BlockFamily::kConfig, 10};
    // Despite its name this is a view into the memory: the write to copy[1] shows up in Get
    // without any call to store it.
    auto copy = memory.Edit(tracker);
    ASSERT_EQ(copy.size(), 11u);
    copy[1] = 0xB7;
    EXPECT_EQ(memory.Get(tracker)[1], 0xB7);
    EXPECT_EQ(memory.Reports(tracker), 0u);
    // An unknown key gives an empty view, so a caller must check the size before writing.
    EXPECT_TRUE(memory.Edit({BlockFamily::kConfig, 5}).empty());
    EXPECT_EQ(BlockKeyText(tracker), "27/10");
    EXPECT_EQ(BlockKeyText({BlockFamily::kCamera, 3}), "28/3");
}

// Whoever is called from the dispatcher can tell that the receiver is
// mid-chunk, and so must not run a nested event loop.
// The frame a forwarding station sends its watcher: from then on nothing the
// watcher sends is written, until the port closes and clears the flag.
TEST(LinkWatching, TheForwardedLinkFrameRefusesEverySend) {
    struct Probe : LinkEvents {
        int told = 0;
        void OnWatching() override { ++told; }
    } probe;
    TLink link;
    CapturePort port;
    link.builder.SetPort(&port);
    link.SetEvents(&probe);
    // The message type goes in as the first byte after BeginPacket, and the payload follows it.
    auto send_mode = [&] {
        link.builder.BeginPacket();
        link.builder.PutByte(msg::kFlightMode);
        link.builder.PutByte(3);
        link.builder.SendPacket();
    };
    send_mode();
    EXPECT_EQ(port.Take(), EncodeFrame(msg::kFlightMode, Bytes{3}));
    EXPECT_FALSE(link.flags.watching);

    // The frame is sent twice but the listener is told once, when the flag changes.
    for (int i = 0; i < 2; ++i) link.Feed(EncodeFrame(msg::kForwardedLink, {}));
    EXPECT_TRUE(link.flags.watching);
    EXPECT_EQ(probe.told, 1);
    const uint32_t sent = link.stats.packets_sent;
    send_mode();
    EXPECT_TRUE(port.bytes.empty());
    // A refused send still raises the counter, so packets_sent alone does not prove that bytes
    // reached the port.
    EXPECT_EQ(link.stats.packets_sent, sent + 1);

    link.flags.watching = false;  // as when the port closes
    send_mode();
    EXPECT_EQ(port.Take(), EncodeFrame(msg::kFlightMode, Bytes{3}));
}

TEST(LinkFeeding, IsSetOnlyWhileBytesAreFramed) {
    struct Probe : LinkEvents {
        TLink* link = nullptr;
        std::vector<bool> seen;
        // Samples the flag from inside the callback, the one point in this test where Feed is
        // still running.
        void OnConfigBlock(uint8_t, Payload) override { seen.push_back(link->Feeding()); }
    } probe;
    TLink link;
    probe.link = &link;
    link.SetEvents(&probe);
    EXPECT_FALSE(link.Feeding());
    // Block 3 needs a single byte after its number, so this short frame is complete and does reach
    // the probe.
    link.Feed(EncodeFrame(27, {3, 4}));
    EXPECT_EQ(probe.seen, std::vector<bool>{true});
    EXPECT_FALSE(link.Feeding());
    link.SetEvents(nullptr);
}

}  // namespace
}  // namespace sky
