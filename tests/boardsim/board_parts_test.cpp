// The board's parts on their own: BASIC, OSD compression, the firmware check
// and the program's options.
#include <gtest/gtest.h>

#include "boardsim/board_cli.h"
#include "boardsim/bootloader.h"
#include "boardsim/fault_injector.h"
#include "boardsim/osd_picture.h"
#include "boardsim/tiny_basic.h"
#include "tests/boardsim/station.h"

namespace sky::sim::test {
namespace {

// Checks five pieces of the simulated board without running a whole one: the BASIC interpreter,
// the OSD picture compressor, the search for a firmware image's true size, the fault injector and
// the option parser. Results go straight from the called functions into expectations, so no
// message exchange with a station is involved. Compression is proved by a round trip through
// DecodedOsd, and the firmware cases build their own images with a matching check byte. The tests
// share no state and can run in any order.
TEST(TinyBasic, RunsProgramsAndReportsErrors) {
    const struct {
        // Source lines end in \n but printed lines end in \r\n. A semicolon joins values directly
        // and a comma puts a space between them, hence "A7" but "5 -2". Division is in whole
        // numbers: with X at 5, -X / 2 prints -2, where rounding -2.5 down would print -3.
        const char* program;
        const char* output;
    } cases[] = {
        {"10 PRINT \"A\"; 1 + 2 * 3\n20 END\n30 PRINT \"never\"", "A7\r\n"},
        {"10 X = 0\n20 X = X + 1\n30 IF X < 5 THEN 20\n40 PRINT X, -X / 2", "5 -2\r\n"},
        {"10 LET A = (2 + 3) * 4\n20 IF A = 20 THEN PRINT \"twenty\"", "twenty\r\n"},
        {"5 REM nothing\n7 ' nothing either", ""},
        {"10 GOTO 99", "Error in line 10: no line 99\r\n"},
        {"10 PRINT 1 / 0", "Error in line 10: division by zero\r\n"},
        {"10 PRINT \"open", "Error in line 10: unterminated string\r\n"},
        {"10 IF 1 THEN 20", "Error in line 10: comparison expected\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(RunBasic(c.program), c.output) << c.program;
    // The second argument caps the steps, so even an endless loop returns, with a message that
    // says the cap ended it.
    EXPECT_EQ(RunBasic("10 GOTO 10", 50), "Stopped after 50 steps\r\n");
}

// A mostly dark picture with the given bytes written from an offset.
Bytes Patched(std::initializer_list<std::pair<size_t, Bytes>> patches) {
    Bytes picture(7200, 0);
    // Patches are copied in order with no bounds check, so offset plus length must stay within
    // 7200; {7195, five bytes} just fits.
    for (const auto& [at, bytes] : patches)
        std::copy(bytes.begin(), bytes.end(), picture.begin() + at);
    return picture;
}

// In the compressed form 0xFE is a mark: the byte after it says how many more times the previous
// byte repeats, so 0x00 0xFE 0x09 is ten zeros. A mark followed by another 0xFE stands for one
// literal 0xFE. A repeat count of 254 would therefore read as a literal, which makes a run of 255
// (one byte plus 254 repeats) the awkward length, with 254 and 256 as its neighbours.
TEST(OsdCompression, RunsAndMarkBytesDecodeExactly) {
    const struct {
        const char* name;
        Bytes picture;
    } cases[] = {
        {"dark", Bytes(7200, 0)},
        {"lone marks", Patched({{10, {0xFE}}, {20, {0x55, 0xFE, 0x55}}, {7199, {0xFE}}})},
        {"run of marks", Patched({{100, Bytes(40, 0xFE)}})},
        {"pairs and mark pairs", Patched({{300, {7, 7, 0xFE, 0xFE, 9, 9, 0xFE, 1, 1, 1}}})},
        {"runs of 254, 255 and 256",
         Patched({{1000, Bytes(254, 0x0F)}, {1300, Bytes(255, 0xF0)}, {1600, Bytes(256, 0x3C)}})},
        {"mark then run", Patched({{2000, {0xFE, 0x11, 0x11, 0x11, 0x11}}})},
        {"last byte lit", Patched({{7195, {1, 2, 3, 4, 5}}})},
    };
    for (const auto& c : cases) {
        const Bytes compressed = CompressOsd(c.picture);
        EXPECT_LT(compressed.size(), 4096u) << c.name;
        // The check is part of the compressed bytes, so the remainder over all of them comes out
        // as 0.
        EXPECT_EQ(console::OsdCheckRemainder(compressed), 0) << c.name;
        EXPECT_EQ(DecodedOsd(compressed), c.picture) << c.name;
    }
    EXPECT_EQ(DecodedOsd({0x00, 0xFE, 0x09}), Bytes(10, 0));
    EXPECT_EQ(DecodedOsd({0x55, 0xFE, 0xFE}), (Bytes{0x55, 0xFE}));
}

TEST(OsdCompression, RenderedPictureFitsTheStationsBuffer) {
    FlightState state;
    state.roll = 30;
    state.pitch = -10;
    state.heading = 271;
    state.vbat1 = 11.8;
    state.mah = 1234;
    state.armed = true;
    const OsdPicture picture = RenderOsd(state);
    const Bytes compressed = CompressOsd(picture);
    EXPECT_LT(compressed.size(), 4096u);
    // The renderer returns its own picture type, so it is copied into Bytes to compare with the
    // decoded result.
    EXPECT_EQ(DecodedOsd(compressed), Bytes(picture.begin(), picture.end()));
}

TEST(FirmwareCheck, FindsTheImageInsidePaddedBlocks) {
    // The last byte is the XOR of all earlier ones, starting from 0xAA. n must be at least 1,
    // since back() needs an element.
    auto image = [](size_t n, uint8_t fill_from) {
        Bytes b(n);
        for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(fill_from + i * 13);
        uint8_t x = 0xAA;
        for (size_t i = 0; i + 1 < n; ++i) x ^= b[i];
        b.back() = x;
        return b;
    };
    // Fills the last 128-byte block by repeating the check byte: 300 bytes become 384, and the
    // check has to find 300 again. A size of 129 leaves a single image byte in the second block,
    // followed by 127 copies of it.
    auto padded = [](Bytes b) {
        const uint8_t last = b.back();
        while (b.size() % 128) b.push_back(last);
        return b;
    };
    EXPECT_EQ(Bootloader::CheckedImageSize(padded(image(300, 1))), 300u);
    EXPECT_EQ(Bootloader::CheckedImageSize(image(256, 5)), 256u);
    EXPECT_EQ(Bootloader::CheckedImageSize(padded(image(129, 9))), 129u);
    Bytes broken = padded(image(300, 1));
    // One flipped bit breaks the XOR, and a size of 0 is how the check reports that no image was
    // found.
    broken[0] ^= 0x40;
    EXPECT_EQ(Bootloader::CheckedImageSize(broken), 0u);
    EXPECT_EQ(Bootloader::CheckedImageSize(Bytes{}), 0u);
    // A lone 0xAA would satisfy the XOR rule, having no bytes before it, yet it does not count as
    // an image.
    EXPECT_EQ(Bootloader::CheckedImageSize(Bytes{0xAA}), 0u);
}

// Chance losses hit both ways at about the odds asked, and one seed repeats them.
TEST(FaultInjectorTest, LosesByChanceBothWaysAndRepeatsWithTheSeed) {
    auto losses = [](uint32_t seed) {
        FaultInjector faults(FaultOptions{.lose_one_in = 7, .seed = seed});
        std::vector<bool> lost;
        const uint8_t frame[] = {1, 2, 3};
        for (int i = 0; i < 7000; ++i) {
            // Taking after each write ties an empty result to that one frame. Each round adds two
            // entries, the sent frame first and the received one second.
            faults.Write(frame);
            lost.push_back(faults.Take().empty());
            lost.push_back(faults.NextReceivedFrame() == FaultInjector::Arrival::drop);
        }
        return lost;
    };
    const std::vector<bool> first = losses(1);
    EXPECT_EQ(first, losses(1));
    EXPECT_NE(first, losses(2));
    size_t sent_lost = 0, received_lost = 0;
    // Even entries are sent frames and odd ones received frames, hence the step of two.
    for (size_t i = 0; i < first.size(); i += 2) {
        sent_lost += first[i];
        received_lost += first[i + 1];
    }
    // 7000 rounds at one in seven give about 1000 losses. The standard deviation is near 29, so
    // 150 is a wide margin, and the fixed seed keeps the count the same from run to run.
    EXPECT_NEAR(sent_lost, 1000, 150);
    EXPECT_NEAR(received_lost, 1000, 150);
}

TEST(BoardArgumentsTest, ParsesOptionsAndRefusesBadOnes) {
    using Args = std::vector<std::string>;
    // Both spellings, "--name value" and "--name=value", are mixed in one call to show that they
    // can follow each other.
    const BoardArguments good = ParseBoardArguments(
        Args{"--build", "5000", "--drop-every=7", "--corrupt-every", "5", "--silent-after", "40",
             "--voice-image", "v.bin", "--script-image=s.bin"});
    ASSERT_TRUE(good.ok) << good.error;
    EXPECT_EQ(good.options.build, 5000);
    EXPECT_EQ(good.options.faults.drop_every, 7u);
    EXPECT_EQ(good.options.faults.corrupt_every, 5u);
    EXPECT_EQ(good.options.faults.silent_after, 40u);
    EXPECT_EQ(good.options.voice_image_path, "v.bin");
    EXPECT_EQ(good.options.script_image_path, "s.bin");
    // The text form is split at any run of spaces or tabs, including leading ones.
    const BoardArguments received = ParseBoardOptionText(
        "  --drop-received-every 7\t--corrupt-received-every=3 --silent-after 9 "
        "--lose-one-in 7 --seed=42");
    ASSERT_TRUE(received.ok) << received.error;
    EXPECT_EQ(received.options.faults.lose_one_in, 7u);
    EXPECT_EQ(received.options.faults.seed, 42u);
    EXPECT_FALSE(ParseBoardOptionText("--seed 0").ok);
    EXPECT_EQ(received.options.faults.drop_received_every, 7u);
    EXPECT_EQ(received.options.faults.corrupt_received_every, 3u);
    EXPECT_EQ(received.options.faults.silent_after, 9u);
    EXPECT_TRUE(ParseBoardOptionText("").ok);
    // Help is refused in the text form, though the command line accepts it just below.
    EXPECT_FALSE(ParseBoardOptionText("--help").ok);
    EXPECT_TRUE(ParseBoardArguments(Args{"--help"}).help);
    EXPECT_TRUE(ParseBoardArguments(Args{"--version"}).version);
    EXPECT_FALSE(ParseBoardArguments(Args{"--version"}).help);
    // Build 6088 is the default that the version checks in the transfer tests count on.
    EXPECT_EQ(ParseBoardArguments(Args{}).options.build, 6088);

    // A socket instead of the terminal, with the same fault options.
    const BoardArguments tcp = ParseBoardArguments(Args{"--tcp", "5760", "--drop-every", "3"});
    ASSERT_TRUE(tcp.ok) << tcp.error;
    EXPECT_EQ(tcp.tcp_port, 5760);
    EXPECT_FALSE(tcp.udp_port);
    EXPECT_EQ(tcp.options.faults.drop_every, 3u);
    // Port 0 is a valid value, unlike build 0 or seed 0.
    EXPECT_EQ(ParseBoardArguments(Args{"--udp=0"}).udp_port, 0);
    EXPECT_FALSE(ParseBoardArguments(Args{}).tcp_port);
    const BoardArguments in_setting = ParseBoardOptionText("--tcp 5760");
    EXPECT_FALSE(in_setting.ok);
    EXPECT_EQ(in_setting.error, "--tcp and --udp do not set up a board");

    // Messages are compared whole, because they name the option, its range and the rejected value.
    // The numbers include near misses such as 1 for a minimum of 2 and 65536 for a maximum of
    // 65535. A missing value and an unusable one give different messages.
    const struct {
        Args args;
        const char* error;
    } bad[] = {
        {{"--build", "0"}, "--build needs a whole number from 1 to 32767, not \"0\""},
        {{"--build", "40000"}, "--build needs a whole number from 1 to 32767, not \"40000\""},
        {{"--drop-every", "1"}, "--drop-every needs a whole number from 2 to 1000000, not \"1\""},
        {{"--corrupt-every", "x"},
         "--corrupt-every needs a whole number from 2 to 1000000, not \"x\""},
        {{"--build"}, "--build needs a value"},
        {{"--voice-image="}, "--voice-image needs a file name"},
        {{"--fast"}, "unknown option --fast"},
        {{"--drop-received-every", "1"},
         "--drop-received-every needs a whole number from 2 to 1000000, not \"1\""},
        {{"--corrupt-received-every"}, "--corrupt-received-every needs a value"},
        {{"--help=yes"}, "--help takes no value"},
        {{"--version=1"}, "--version takes no value"},
        {{"--tcp", "65536"}, "--tcp needs a port from 0 to 65535, not \"65536\""},
        {{"--udp=x"}, "--udp needs a port from 0 to 65535, not \"x\""},
        {{"--tcp"}, "--tcp needs a port"},
        {{"--tcp", "5760", "--udp", "14550"}, "--tcp and --udp exclude each other"},
    };
    for (const auto& c : bad) {
        const BoardArguments parsed = ParseBoardArguments(c.args);
        EXPECT_FALSE(parsed.ok);
        EXPECT_EQ(parsed.error, c.error);
    }
}

}  // namespace
}  // namespace sky::sim::test
