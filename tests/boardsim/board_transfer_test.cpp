// Flash areas, bootloader, OSD capture, command line, service streams,
// simulator in the loop and injected faults, as the station sees them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "base/board_codes.h"
#include "boardsim/osd_picture.h"
#include "link/message_types.h"
#include "tests/boardsim/station.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_folder.h"

namespace sky::sim::test {
namespace {

// Runs a whole simulated board against the station's link code and checks what the station ends up
// with. A test sends messages through a Station, lets simulated time pass with Advance where
// streams are involved, and then reads the replies collected in received or the values decoded
// into link. Upload, Download and Flash play the station's side of longer exchanges: they clear
// the collected replies before a send, so that whatever is there afterwards answers that send.
// Access codes and block numbers travel highest byte first. Each test builds its own Station, so
// nothing carries over between tests except through image files.
Bytes Code(uint32_t code) {
    return {uint8_t(code >> 24), uint8_t(code >> 16), uint8_t(code >> 8), uint8_t(code)};
}

// Values run 7, 38, 69 and so on, repeating after 256 bytes. Neighbouring 128-byte blocks differ
// in every byte, so a swapped or repeated neighbour shows up, but blocks two apart are identical.
Bytes Pattern(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 31 + 7);
    return b;
}

// The station's half of an upload: each 129 or 130 releases the next packet.
void Upload(Station& s, uint8_t area, const Bytes& data) {
    Bytes request{flash::kWriteRequest};
    const Bytes code = Code(kDefaultFlashWriteCode);
    request.insert(request.end(), code.begin(), code.end());
    s.received.flash.clear();
    s.Send(area, request);
    const size_t blocks = data.size() / 128;
    size_t block = 0;
    // Only the latest reply counts. A refused request brings no flash reply, so the loop never
    // starts and nothing is uploaded.
    while (!s.received.flash.empty() &&
           (s.received.flash.back()[0] == 129 || s.received.flash.back()[0] == 130)) {
        // Cleared before the next send, so that a missing answer ends the loop instead of an old
        // reply releasing another packet.
        s.received.flash.clear();
        Bytes packet{flash::kData};
        // The second half of the condition adds a partly filled block. For 257 bytes there are two
        // full blocks, and block 2 carries one data byte and 127 bytes of 0xFF. For 384 bytes
        // block 3 fails both halves and the end marker goes out instead.
        if (block < blocks || (block == blocks && blocks * 128 < data.size())) {
            packet.push_back(uint8_t(block >> 8));
            packet.push_back(uint8_t(block));
            for (size_t i = block * 128; i < block * 128 + 128; ++i) {
                packet.push_back(i < data.size() ? data[i] : 0xFF);
            }
        } else {
            // Block number 0xFFFF with no data marks the end of the upload.
            packet.insert(packet.end(), {0xFF, 0xFF});
        }
        ++block;
        s.Send(area, packet);
    }
}

// The station's half of a download: header N, then blocks 0 to N.
Bytes Download(Station& s, uint8_t area) {
    s.received.flash.clear();
    // Block number 0xFFFF asks for the header instead of data.
    s.Send(area, {flash::kRead, 0xFF, 0xFF});
    EXPECT_EQ(s.received.flash.size(), 1u);
    // at() throws when no reply came, which ends the test; the expectation above only records the
    // failure.
    const Bytes header = s.received.flash.at(0);
    EXPECT_EQ(header[0], 131);
    EXPECT_EQ((header[1] << 8) | header[2], 0xFFFF);
    // n is the number of the last block, not a count, so the loop below includes it: 257 uploaded
    // bytes make three blocks and n is 2.
    const int n = (header[3] << 8) | header[4];
    Bytes image;
    for (int block = 0; block <= n; ++block) {
        s.received.flash.clear();
        s.Send(area, {flash::kRead, uint8_t(block >> 8), uint8_t(block)});
        // This reference is valid only until the next clear, so the data is copied out within the
        // same pass.
        const Bytes& reply = s.received.flash.at(0);
        EXPECT_EQ((reply[1] << 8) | reply[2], block);
        // The first three bytes are the reply's kind and the block number.
        image.insert(image.end(), reply.begin() + 3, reply.end());
    }
    return image;
}

TEST(BoardFlash, UploadThenDownloadRoundTrips) {
    for (uint8_t area : {msg::kVoiceArea, msg::kScriptArea}) {
        for (size_t size : {257u, 1000u}) {
            Station s;
            const Bytes data = Pattern(size);
            Upload(s, area, data);
            const Bytes back = Download(s, area);
            // Rounds up to whole blocks: 257 becomes 384 and 1000 becomes 1024.
            const size_t padded = (size + 127) / 128 * 128;
            // Must stop the test on a mismatch, because the iterators below would run past the end
            // of a shorter image.
            ASSERT_EQ(back.size(), padded) << int(area) << " " << size;
            EXPECT_EQ(Bytes(back.begin(), back.begin() + size), data);
            EXPECT_TRUE(
                std::all_of(back.begin() + size, back.end(), [](uint8_t b) { return b == 0xFF; }));
        }
    }
}

TEST(BoardFlash, WrongCodeIsRefusedAndTheAreaKept) {
    Station s;
    Bytes request{flash::kWriteRequest};
    // A single changed bit is enough for the code to be refused.
    const Bytes code = Code(kDefaultFlashWriteCode ^ 0x100);
    request.insert(request.end(), code.begin(), code.end());
    s.Send(msg::kScriptArea, request);
    // The refusal comes as text only, with no flash reply that could release a packet.
    EXPECT_TRUE(s.received.flash.empty());
    EXPECT_NE(s.received.text.find("refused"), std::string::npos);
    s.Send(msg::kScriptArea, {flash::kData, 0, 0});  // data without a write request
    EXPECT_TRUE(s.received.flash.empty());
    s.Send(msg::kScriptArea, {flash::kInfo});
    ASSERT_EQ(s.received.flash.size(), 1u);
    // 128 opens an information reply, and 255 in the byte after it means the area is empty.
    EXPECT_EQ(s.received.flash[0][0], 128);
    EXPECT_NE(s.received.flash[0][1], 255);  // the demo script is still there
}

TEST(BoardFlash, InformationDescribesTheImages) {
    Station s;
    s.Send(msg::kVoiceArea, {flash::kInfo});
    // The voice area starts empty, unlike the script area with its demo.
    EXPECT_EQ(s.received.flash.back(), (Bytes{128, 255}));
    Bytes pack(600, 0);
    // The name sits from byte 2 on and comes back in the reply with a closing zero; the 66 in byte
    // 1 does not appear there.
    pack[0] = 1;
    pack[1] = 66;
    std::copy_n("Alpha", 5, pack.begin() + 2);
    pack[20 + 4] = 33;  // slot 0 holds one frame
    Upload(s, msg::kVoiceArea, pack);
    s.Send(msg::kVoiceArea, {flash::kInfo});
    EXPECT_EQ(s.received.flash.back(), (Bytes{128, 1, 1, 'A', 'l', 'p', 'h', 'a', 0}));
    Bytes script{0x08};
    for (char c : std::string("10 PRINT 1\r\n")) script.push_back(c);
    script.insert(script.end(), {0, 0});
    Upload(s, msg::kScriptArea, script);
    s.Send(msg::kScriptArea, {flash::kInfo});
    // The size counts the script, not the padded block: one leading byte, 12 characters and two
    // zeros make 15.
    EXPECT_EQ(s.received.flash.back(), (Bytes{128, 0, 0, 0, 15}));
}

TEST(BoardFlash, ImagesAreSavedToAndLoadedFromFiles) {
    const ::sky::test::TempFolder dir;
    // Neither file exists yet, and the board still starts with both paths set.
    BoardOptions options;
    options.voice_image_path = dir.File("voice.bin");
    options.script_image_path = dir.File("script.bin");
    const Bytes data = Pattern(300);
    {
        // The inner scope ends the first board, so the second one can only get the data from the
        // file.
        Station s(options);
        Upload(s, msg::kVoiceArea, data);
    }
    // The file holds the padded image, three blocks of 128 for 300 bytes.
    EXPECT_EQ(std::filesystem::file_size(options.voice_image_path), 384u);
    Station again(options);
    const Bytes back = Download(again, msg::kVoiceArea);
    ASSERT_GE(back.size(), 300u);
    EXPECT_EQ(Bytes(back.begin(), back.begin() + 300), data);
    // A file larger than its area is refused, naming the area's size.
    std::ofstream(options.script_image_path, std::ios::binary) << std::string(70000, 'x');
    try {
        // The load happens in the constructor, so the exception comes from this line.
        SimulatedBoard board{options};
        ADD_FAILURE() << "a 70000-byte script image was loaded";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "cannot load the script image: Cannot read file \"" +
                                             options.script_image_path +
                                             "\": larger than 65536 bytes");
    }
}

TEST(BoardFlash, AnImageThatCannotBeSavedIsReportedWithTheReason) {
    const ::sky::test::TempFolder dir;
    BoardOptions options;
    options.voice_image_path = dir.File("voice.bin");
    Station s(options);
    {
        ::sky::test::FileSizeLimit limit(1000);  // the disk fills up
        // The upload must run while the limit is in force, which shows that the image is written
        // during the upload and not when the board is destroyed.
        Upload(s, msg::kVoiceArea, Pattern(20000));
    }
    EXPECT_EQ(s.board.TakeNotes(),
              std::vector<std::string>{"cannot save the voice pack image: Cannot write file \"" +
                                       options.voice_image_path + "\": " + std::strerror(EFBIG)});
    // A failed save leaves neither a cut-off image nor a temporary file behind.
    EXPECT_FALSE(std::filesystem::exists(options.voice_image_path));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// The station's half of a firmware update.
void Flash(Station& s, const Bytes& image) {
    const uint16_t blocks = static_cast<uint16_t>((image.size() + 127) / 128);
    s.link.flags.fw_busy = true;
    s.Send(msg::kBootloaderStart, Code(kDefaultBootloaderEntryCode));
    size_t sent = 0, pos = 0;
    // Each reply names the step the board wants next. The loop ends when none arrives, as after a
    // wrong code, and the guard stops it if the board keeps asking.
    for (int guard = 0; guard < 1000 && !s.received.boot_steps.empty(); ++guard) {
        const uint8_t step = s.received.boot_steps.back();
        s.received.boot_steps.clear();
        // Step 0 asks for the parameters, which open with the block count; no image data is sent
        // in this round.
        if (step == 0) {
            s.Send(msg::kBootloaderParams,
                   {uint8_t(blocks >> 8), uint8_t(blocks), 0, 0, 0, 0, 0, 0, 0, 0});
            continue;
        }
        // Step 1 starts from the first block, so both counters go back, even if blocks were
        // already sent. Any other step continues where the last block ended.
        if (step == 1) sent = pos = 0;
        if (sent >= blocks) {
            s.Send(msg::kBootloaderBlock, {0xFF, 0xFF});
            break;
        }
        Bytes packet{uint8_t(sent >> 8), uint8_t(sent)};
        for (int i = 0; i < 128; ++i) {
            packet.push_back(image[pos]);
            // The position stays on the last byte, so the check byte fills the rest of the final
            // block: a 300-byte image ends with 84 extra copies of it.
            if (pos + 1 < image.size()) ++pos;
        }
        ++sent;
        s.Send(msg::kBootloaderBlock, packet);
    }
    s.link.flags.fw_busy = false;
}

// Replaces the pattern's last byte with the XOR of the others, starting from 0xAA, which is the
// check the board makes before it accepts a build. n must not be 0.
Bytes FirmwareImage(size_t n) {
    Bytes image = Pattern(n);
    uint8_t x = 0xAA;
    for (size_t i = 0; i + 1 < n; ++i) x ^= image[i];
    image.back() = x;
    return image;
}

TEST(BoardBootloader, RightCodeFlashesANewBuild) {
    // 300 bytes need padding in the third block, while 256 fill two blocks exactly.
    for (size_t size : {300u, 256u}) {
        Station s;
        Flash(s, FirmwareImage(size));
        EXPECT_NE(s.received.text.find("updated"), std::string::npos);
        s.Send(msg::kRequestVersion);
        // An accepted image raises the default build 6088 by one.
        EXPECT_EQ(s.link.telemetry.fw_version.build, 6089) << size;
    }
}

TEST(BoardBootloader, CorruptImageKeepsTheBuild) {
    Station s;
    Bytes image = FirmwareImage(300);
    // One changed bit makes the XOR disagree with the check byte, so the whole transfer runs but
    // its result is rejected.
    image[10] ^= 1;
    Flash(s, image);
    EXPECT_NE(s.received.text.find("check failed"), std::string::npos);
    s.Send(msg::kRequestVersion);
    EXPECT_EQ(s.link.telemetry.fw_version.build, 6088);
}

TEST(BoardBootloader, WrongCodeIsAnsweredWithSixty) {
    Station s;
    s.link.flags.fw_busy = true;
    s.Send(msg::kBootloaderStart, Code(kDefaultBootloaderEntryCode + 1));
    EXPECT_EQ(s.received.wrong_bootloader, 1);
    // No step follows, so a station waiting for one would never send a block.
    EXPECT_TRUE(s.received.boot_steps.empty());
    s.Send(msg::kRequestVersion);  // still the running firmware
    EXPECT_EQ(s.link.telemetry.fw_version.build, 6088);
}

TEST(BoardOsd, CapturedPicturesDecodeWithAGoodCheckSum) {
    Station s;
    s.Send(msg::kConfigWrite, {block::kOsdCapture, 1});
    s.Advance(1500);  // two pictures
    Bytes picture;
    int starts = 0;
    for (const Bytes& piece : s.received.osd) {
        // Each piece opens with its offset in the compressed picture, and offset 0 begins a new
        // one.
        const size_t offset = (piece[0] << 8) | piece[1];
        // The start of the second picture proves that the first is complete, so collecting stops
        // there.
        if (offset == 0 && ++starts == 2) break;
        // Offsets must join without gaps or overlaps, or the decoded picture would be shifted.
        ASSERT_EQ(offset, picture.size());
        picture.insert(picture.end(), piece.begin() + 2, piece.end());
    }
    ASSERT_EQ(starts, 2);
    EXPECT_LE(picture.size(), 4096u);
    EXPECT_EQ(console::OsdCheckRemainder(picture), 0);
    const Bytes pixels = DecodedOsd(picture);
    ASSERT_EQ(pixels.size(), 7200u);
    EXPECT_TRUE(std::any_of(pixels.begin(), pixels.end(), [](uint8_t b) { return b != 0; }));
    s.Send(msg::kConfigWrite, {block::kOsdCapture, 0});
    // Counted after the switch-off, so pieces sent before it do not matter.
    const size_t pieces = s.received.osd.size();
    s.Advance(3000);
    EXPECT_EQ(s.received.osd.size(), pieces);
}

// The stream through the station's capture as the OSD window takes it: every
// picture after the empty first one passes its check and shows the aircraft
// mark the board draws left of the centre.
TEST(BoardOsd, StationCaptureShowsEveryPictureWithAGoodCheck) {
    Station s;
    s.Send(msg::kConfigWrite, {block::kOsdCapture, 1});
    s.Advance(3500);
    console::OsdCapture capture;
    std::vector<console::OsdFrame> frames;
    for (const Bytes& piece : s.received.osd) {
        if (auto frame = capture.AddPiece(piece)) frames.push_back(*frame);
    }
    ASSERT_GE(frames.size(), 3u);
    // The very first piece closes a picture that never had any bytes, hence zero bytes and a
    // failed check.
    EXPECT_EQ(frames[0], (console::OsdFrame{0, false}));
    for (size_t i = 1; i < frames.size(); ++i) {
        EXPECT_TRUE(frames[i].check_ok) << i;
        EXPECT_GT(frames[i].bytes, 2u) << i;
        EXPECT_LE(frames[i].bytes, console::kOsdCaptureBytes) << i;
    }
    // Columns 100 and 114 are lit and 98 is dark in the same row, which pins the mark's left edge
    // and not just its presence.
    EXPECT_TRUE(console::OsdPixelLit(capture.picture(), 100, 120));
    EXPECT_TRUE(console::OsdPixelLit(capture.picture(), 114, 120));
    EXPECT_FALSE(console::OsdPixelLit(capture.picture(), 98, 120));
}

TEST(BoardCommandLine, EchoesAndAnswersCommands) {
    Station s;
    // The carriage return ends the command; its echo gains a line feed.
    const std::string line = "version\r";
    s.Send(msg::kTerminalInput, Bytes(line.begin(), line.end()));
    EXPECT_NE(s.received.text.find("version\r\n"), std::string::npos);
    EXPECT_NE(s.received.text.find("2.0.6088"), std::string::npos);
    // Output from all four commands gathers in one text, which is searched afterwards, so their
    // order is not checked.
    for (const char* command : {"list\r", "run\r", "status\r", "bogus\r"}) {
        s.Send(msg::kTerminalInput, Bytes(command, command + std::strlen(command)));
    }
    EXPECT_NE(s.received.text.find("10 REM Simulated board demo"), std::string::npos);
    EXPECT_NE(
        s.received.text.find("Hello from the simulated board\r\nCount 1\r\nCount 2\r\nCount 3\r\n"),
        std::string::npos);
    EXPECT_NE(s.received.text.find("ARMED, mode Pos Hold"), std::string::npos);
    EXPECT_NE(s.received.text.find("Unknown command: bogus"), std::string::npos);
}

TEST(BoardCommandLine, ScriptRestartRunsItAndAsksForTheTerminal) {
    Station s;
    s.Send(msg::kScriptArea, {flash::kRestartScript, 0xFF, 0xFF});
    // The station is asked once to open its terminal, so that the script's output can be seen.
    EXPECT_EQ(s.received.open_terminal, 1);
    EXPECT_NE(s.received.text.find("Hello from the simulated board"), std::string::npos);
}

TEST(BoardCommandLine, CompassCalibrationStreamsSamplesUntilCancelled) {
    Station s;
    const std::string line = "compass\r";
    s.Send(msg::kTerminalInput, Bytes(line.begin(), line.end()));
    s.Advance(5000);
    // At least 45 samples in five seconds, or nine a second.
    EXPECT_GE(s.received.telemetry[35], 45);
    // The spread between the extremes shows that the simulated compass turns; constant readings
    // would leave it at zero.
    EXPECT_GT(s.link.compass.max_x - s.link.compass.min_x, 400);
    s.Send(msg::kCompassCancel, {0});
    const int samples = s.received.telemetry[35];
    s.Advance(2000);
    EXPECT_EQ(s.received.telemetry[35], samples);
}

TEST(BoardServiceStreams, RawSensorsAndDebugValues) {
    Station s;
    s.Send(msg::kConfigWrite, {block::kRawSensors, 1});
    s.Advance(1000);
    EXPECT_TRUE(s.received.blocks.count(block::kRawSensors));
    EXPECT_NEAR(s.link.telemetry.acc_z, 256, 40);
    s.Send(msg::kConfigWrite, {block::kRawSensors, 0});
    // Earlier blocks are forgotten, so that only ones sent after the switch-off could fail the
    // check.
    s.received.blocks.clear();
    s.Advance(1000);
    EXPECT_FALSE(s.received.blocks.count(block::kRawSensors));
    // Debug values come about once a second while telemetry is on.
    EXPECT_TRUE(s.received.debug.empty());
    s.Send(36, {9});
    s.Advance(3000);
    ASSERT_EQ(s.received.debug.size(), 3u);
    EXPECT_EQ(s.received.debug[0][0], 5);
    // The first byte gives the number of values, five here, and each takes four bytes, which makes
    // 21 in all.
    EXPECT_EQ(s.received.debug[0].size(), 1u + 5 * 4);
}

TEST(BoardSimulatorInTheLoop, ReportsWhatTheSimulatorSends) {
    Station s;
    s.Send(32, {0});
    s.Send(34, {0});
    // Roll 10.0, pitch -5.0, heading 90.0; 55 N 73 E at 120 m.
    s.Send(msg::kSimSensors1, {0, 82, 0, 0, 0, 0, 0, 100, 0xFF, 0xCE, 0x03, 0x84});
    // Latitude and longitude are whole numbers in units of 1e-7 degrees: 0x20C85580 is 550000000,
    // or 55 degrees, and 0x2B82EA80 is 730000000, or 73.
    s.Send(msg::kSimSensors2, {1, 9, 0x20, 0xC8, 0x55, 0x80, 0x2B, 0x82, 0xEA, 0x80, 0, 120});
    s.Send(msg::kSimSensors3, {0, 60, 0, 120, 0, 0, 0, 15});
    EXPECT_EQ(s.received.telemetry[14], 1);
    EXPECT_EQ(s.received.telemetry[31], 1);
    s.Advance(200);
    // Angles are in tenths of a degree: 0x0064 is 100, 0xFFCE is -50 as a signed 16-bit value and
    // 0x0384 is 900.
    EXPECT_EQ(s.link.telemetry.roll, 100);
    EXPECT_EQ(s.link.telemetry.pitch, -50);
    EXPECT_EQ(s.link.telemetry.yaw, 900);
    EXPECT_FLOAT_EQ(s.link.telemetry.lat, 55.0f);
    EXPECT_FLOAT_EQ(s.link.telemetry.lon, 73.0f);
    // Without simulator data for a while the board flies its own pattern.
    s.Advance(3000);
    EXPECT_NE(s.link.telemetry.lat, 55.0f);
}

TEST(BoardSimulatorInTheLoop, JoystickChannelsShowAsRadioInputs) {
    Station s;
    s.Send(msg::kRateRadioInputs, {0});
    // Full right roll, centred pitch and yaw, idle throttle.
    s.Send(msg::kJoystick, {0x10, 0x67, 0x0B, 0xB8, 0x07, 0x08, 0x0B, 0xB8});
    s.Advance(200);
    // Channels arrive with 3000 as their centre and are shown relative to it: 0x1067 is 4199,
    // giving 1199, and 0x0708 is 1800, giving -1200. The order is roll, pitch, throttle, yaw.
    const std::array<int32_t, 4> sticks{1199, 0, -1200, 0};
    EXPECT_TRUE(std::equal(sticks.begin(), sticks.end(), s.link.telemetry.RC.begin()));
    // A short message changes nothing; without the joystick the flight's
    // own inputs come back (it flies with some throttle).
    s.Send(msg::kJoystick, {0x0B, 0xB8});
    s.Advance(2000);
    EXPECT_GT(s.link.telemetry.RC[2], -1200);
}

TEST(BoardFaults, InjectedFaultsReachTheStation) {
    // Every second frame from the board is lost, so ten requests bring five answers.
    Station dropping(WithFaults(2, 0, 0));
    for (int i = 0; i < 10; ++i) dropping.Send(msg::kRequestVersion);
    EXPECT_EQ(dropping.received.telemetry[1], 5);

    // Every third frame arrives damaged: three of nine fail the link's check and are counted as
    // bad, leaving six.
    Station corrupting(WithFaults(0, 3, 0));
    for (int i = 0; i < 9; ++i) corrupting.Send(msg::kRequestVersion);
    EXPECT_EQ(corrupting.received.telemetry[1], 6);
    EXPECT_EQ(corrupting.link.stats.bad_frames, 3u);

    // After three frames the board says nothing more, neither to requests nor as a stream.
    Station silent(WithFaults(0, 0, 3));
    for (int i = 0; i < 6; ++i) silent.Send(msg::kRequestVersion);
    silent.Send(32, {0});
    silent.Advance(1000);
    EXPECT_EQ(silent.received.telemetry[1], 3);
    EXPECT_EQ(silent.received.telemetry[32], 0);
}

TEST(BoardFaults, ReceivedFaultsChangeWhatTheBoardDoes) {
    BoardOptions dropping;
    dropping.faults.drop_received_every = 2;
    Station ignoring(dropping);
    // The count matches the case above, but here the requests are lost on their way to the board.
    for (int i = 0; i < 10; ++i) ignoring.Send(msg::kRequestVersion);
    EXPECT_EQ(ignoring.received.telemetry[1], 5);

    // Every second line written arrives changed with a good check: the board
    // stores it wrong, and a one-byte request arriving changed is not answered.
    BoardOptions corrupting;
    corrupting.faults.corrupt_received_every = 2;
    Station s(corrupting);
    const Bytes line = {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 30, 0, 5};
    for (uint8_t index = 0; index < 4; ++index) {
        // The index goes in the first byte, away from the last two bytes, which are the ones found
        // changed below.
        Bytes numbered = line;
        numbered[0] = index;
        s.Send(msg::kMissionItemWrite, numbered);
    }
    EXPECT_EQ(s.link.stats.bad_frames, 0u);
    for (uint8_t index = 0; index < 4; ++index) s.Send(msg::kRequestMissionItem, {index});
    // The count of received messages runs on from the writes, so these requests are the fifth to
    // eighth and the even ones are hit again.
    ASSERT_EQ(s.received.missions.size(), 2u);  // requests 2 and 4 (lines 1 and 3) arrived changed
    EXPECT_EQ(s.received.missions[0], (Bytes{0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 30, 0, 5}));
    EXPECT_EQ(s.received.missions[1], (Bytes{2, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 30, 0, 5}));
    s.Send(msg::kRequestMissionItem, {1});
    ASSERT_EQ(s.received.missions.size(), 3u);
    EXPECT_EQ(s.received.missions[2], (Bytes{1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 30, 0x10, 0x15}));
}

TEST(BoardFlash, UploadWithoutItsEndMarkerLeavesTheAreaErased) {
    Station s;
    Bytes request{flash::kWriteRequest};
    const Bytes code = Code(kDefaultFlashWriteCode);
    request.insert(request.end(), code.begin(), code.end());
    // An accepted request already discards the demo script, before any data follows.
    s.Send(msg::kScriptArea, request);
    Bytes block{flash::kData, 0, 0};
    const Bytes data = Pattern(128);
    block.insert(block.end(), data.begin(), data.end());
    s.Send(msg::kScriptArea, block);
    s.received.flash.clear();
    s.Send(msg::kScriptArea, {flash::kInfo});
    ASSERT_EQ(s.received.flash.size(), 1u);
    EXPECT_EQ(s.received.flash[0][1], 255);  // empty until the end marker
    // The information request in between did not end the upload: the marker still completes it and
    // the block reads back whole.
    s.Send(msg::kScriptArea, {flash::kData, 0xFF, 0xFF});
    EXPECT_EQ(Download(s, msg::kScriptArea), data);
}

TEST(BoardFraming, GarbageAndSplitFramesAreHandled) {
    Station s;
    Bytes bytes{0x00, 0x13, 0xCB, 0xFF};  // noise and an abandoned frame
    const Bytes request = EncodeFrame(msg::kRequestVersion, {});
    bytes.insert(bytes.end(), request.begin(), request.end());
    // Feeding one byte per call means the board has to keep its place in a frame between calls.
    // The span points at the loop's own copy, which lives only for that pass.
    for (uint8_t b : bytes) s.board.Receive(std::span<const uint8_t>(&b, 1));
    // Receive bypasses Send, so the board's answer has to be carried to the station by hand.
    s.Pump();
    EXPECT_EQ(s.received.telemetry[1], 1);
}

}  // namespace
}  // namespace sky::sim::test
