// The bootloader conversation on its own: blocks and texts of a whole update,
// the image check, and the ways an update ends early.
#include "console/firmware_update.h"

#include <gtest/gtest.h>

#include <functional>

#include "link/capture_port.h"
#include "link/message_types.h"

namespace sky::console {
namespace {

// Four different bytes, so the expected start frame {1, 2, 3, 4} also fixes the byte order: the
// highest goes first.
constexpr uint32_t kEntryCode = 0x01020304;

// An image of `size` bytes whose last byte is its right check byte.
std::vector<uint8_t> Image(size_t size) {
    // Begin recomputes this XOR, started at 0xAA, and refuses an image whose last byte differs.
    // The size must be at least 1 for back() to be valid.
    std::vector<uint8_t> image(size);
    uint8_t x = 0xAA;
    for (size_t i = 0; i + 1 < size; ++i) {
        image[i] = static_cast<uint8_t>(i * 7 + 3);
        x ^= image[i];
    }
    image.back() = x;
    return image;
}

// The block number goes ahead of the data, high byte first: block 32766 starts with 0x7F, 0xFE. No
// padding is added here, so the caller passes the full 128 bytes.
std::vector<uint8_t> BlockFrame(uint16_t number, std::span<const uint8_t> bytes) {
    std::vector<uint8_t> payload = {static_cast<uint8_t>(number >> 8),
                                    static_cast<uint8_t>(number)};
    payload.insert(payload.end(), bytes.begin(), bytes.end());
    return EncodeFrame(msg::kBootloaderBlock, payload);
}

class FirmwareUpdateTest : public ::testing::Test {
protected:
    // No event receiver is set: the tests hand the bootloader's requests to update themselves, and
    // the link serves for sending and for its flags.
    FirmwareUpdateTest() {
        link.builder.SetPort(&port);
        link.flags.connected = true;
        link.flags.version_ok = true;
    }

    // Plays one request from the bootloader, whose payload is the single step byte. The time is
    // passed in, so the limits are tested without a clock.
    TFirmwareUpdate::Outcome Step(uint8_t s, int64_t now_ms = 0) {
        const uint8_t p[] = {s};
        return update.OnBootloaderStep(p, now_ms);
    }

    TLink link;
    CapturePort port;
    TFirmwareUpdate update{link};
};

TEST(FirmwareImageCheckTest, CheckByteAndLength) {
    EXPECT_EQ(CheckFirmwareImage(Image(300)), FirmwareImageCheck::kOk);
    EXPECT_EQ(CheckFirmwareImage(Image(2)), FirmwareImageCheck::kOk);
    std::vector<uint8_t> bad = Image(300);
    // One flipped bit in the data changes the XOR, so it no longer matches the check byte, which
    // is untouched.
    bad[17] ^= 0x01;
    EXPECT_EQ(CheckFirmwareImage(bad), FirmwareImageCheck::kCorrupted);
    // With no data the XOR is still 0xAA and would match this byte. Only the length rule refuses
    // it.
    EXPECT_EQ(CheckFirmwareImage(std::vector<uint8_t>{0xAA}), FirmwareImageCheck::kTooShort);
    EXPECT_EQ(CheckFirmwareImage({}), FirmwareImageCheck::kTooShort);
    EXPECT_EQ(CheckFirmwareImage(Image(TFirmwareUpdate::kMaxImageBytes)), FirmwareImageCheck::kOk);
    EXPECT_EQ(CheckFirmwareImage(Image(TFirmwareUpdate::kMaxImageBytes + 1)),
              FirmwareImageCheck::kTooLarge);
}

TEST(DownloadProgressTextTest, KilobytesReceivedAndExpected) {
    // The division by 1024 drops the fraction: 1,500 gives 1 and 200,000 gives 195. A total of 0
    // counts as unknown just like -1, and before the first byte no figures are shown even if the
    // total is known.
    const struct {
        int64_t received, expected;
        const char* text;
    } cases[] = {
        {0, -1, "Downloading FW..."},
        {0, 262'144, "Downloading FW..."},
        {1'500, -1, "Downloading FW... 1 KB"},
        {1'500, 0, "Downloading FW... 1 KB"},
        {200'000, 262'144, "Downloading FW... 195 KB of 256 KB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DownloadProgressText(c.received, c.expected), c.text) << c.received;
    }
}

TEST_F(FirmwareUpdateTest, ThreeHundredByteImageGoesOutInThreeBlocks) {
    const std::vector<uint8_t> image = Image(300);
    ASSERT_TRUE(update.Begin(image, kEntryCode, 0));
    EXPECT_TRUE(link.flags.fw_busy);
    EXPECT_EQ(update.status(), "Calling bootloader...");
    // 300 / 128 is 2.34, rounded up to 3 blocks.
    EXPECT_EQ(update.blocks(), 3);
    EXPECT_EQ(port.Take(), EncodeFrame(msg::kBootloaderStart, {1, 2, 3, 4}));

    EXPECT_EQ(Step(0), TFirmwareUpdate::Outcome::kProgress);
    EXPECT_EQ(update.status(), "Chip erase...");
    // The parameters open with the block count, high byte first, and the remaining eight bytes are
    // zero.
    EXPECT_EQ(port.Take(), EncodeFrame(msg::kBootloaderParams, {0, 3, 0, 0, 0, 0, 0, 0, 0, 0}));

    const std::span<const uint8_t> bytes(image);
    // The last block holds the 44 bytes left after 256 and is filled up to 128, since each block
    // goes out at full length.
    std::vector<uint8_t> last(bytes.begin() + 256, bytes.end());
    last.resize(128, image.back());  // the check byte repeated 84 times
    // The percentage counts the blocks sent before this request: 0, 1 and 2 of 3 give 0, 33 and
    // 66, rounded down. Step 1 asks for the first block and step 2 for the next.
    const struct {
        uint8_t step;
        const char* text;
        std::vector<uint8_t> frame;
    } steps[] = {
        {1, "Updating (0%)", BlockFrame(0, bytes.subspan(0, 128))},
        {2, "Updating (33%)", BlockFrame(1, bytes.subspan(128, 128))},
        {2, "Updating (66%)", BlockFrame(2, last)},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(Step(s.step), TFirmwareUpdate::Outcome::kProgress);
        EXPECT_EQ(update.status(), s.text);
        EXPECT_EQ(port.Take(), s.frame) << s.text;
    }
    // The end comes with the request after the last block, not with the block itself. It is
    // answered by block number 0xFFFF without data, and the busy flag falls here.
    EXPECT_EQ(Step(2), TFirmwareUpdate::Outcome::kFinished);
    EXPECT_EQ(update.status(), "FW updated");
    EXPECT_EQ(port.Take(), EncodeFrame(msg::kBootloaderBlock, {0xFF, 0xFF}));
    EXPECT_FALSE(link.flags.fw_busy);
    EXPECT_FALSE(link.flags.version_ok);  // the poll identifies the new build
}

TEST_F(FirmwareUpdateTest, ExactMultipleEndsAfterTheThirdRequest) {
    ASSERT_TRUE(update.Begin(Image(256), kEntryCode, 0));
    // 256 is exactly two blocks, so no third block made of padding may follow.
    EXPECT_EQ(update.blocks(), 2);
    Step(0);
    EXPECT_EQ(Step(1), TFirmwareUpdate::Outcome::kProgress);
    EXPECT_EQ(Step(2), TFirmwareUpdate::Outcome::kProgress);
    EXPECT_EQ(update.status(), "Updating (50%)");
    EXPECT_EQ(Step(2), TFirmwareUpdate::Outcome::kFinished);
}

TEST_F(FirmwareUpdateTest, RepeatedFirstRequestStartsTheImageOver) {
    const std::vector<uint8_t> image = Image(300);
    ASSERT_TRUE(update.Begin(image, kEntryCode, 0));
    Step(0);
    Step(1);
    Step(2);
    // Drops the frames sent so far, so the comparison below sees just the answer to the repeated
    // request.
    port.Take();
    EXPECT_EQ(Step(1), TFirmwareUpdate::Outcome::kProgress);
    EXPECT_EQ(update.status(), "Updating (66%)");  // computed before the restart
    EXPECT_EQ(port.Take(), BlockFrame(0, std::span<const uint8_t>(image).first(128)));
    // Counts block 0 again as the first one sent; the next request would therefore get block 1.
    EXPECT_EQ(update.sent(), 1);
}

TEST_F(FirmwareUpdateTest, RequestsWithoutAnUpdateAreIgnored) {
    EXPECT_EQ(Step(0), TFirmwareUpdate::Outcome::kNone);
    EXPECT_EQ(Step(2), TFirmwareUpdate::Outcome::kNone);
    EXPECT_EQ(update.OnBootloaderStep({}, 0), TFirmwareUpdate::Outcome::kNone);
    EXPECT_TRUE(port.bytes.empty());
    ASSERT_TRUE(update.Begin(Image(300), kEntryCode, 0));
    port.Take();
    // An unknown step is ignored even while an update runs: it sends nothing.
    EXPECT_EQ(Step(7), TFirmwareUpdate::Outcome::kNone);
    EXPECT_TRUE(port.bytes.empty());
}

TEST_F(FirmwareUpdateTest, BadImagesAreRefusedWithoutSending) {
    std::vector<uint8_t> bad = Image(300);
    bad.back() ^= 0xFF;
    EXPECT_FALSE(update.Begin(bad, kEntryCode, 0));
    EXPECT_FALSE(update.Begin({0x55}, kEntryCode, 0));
    // The image is checked before anything is changed, so a refusal leaves neither the busy flag
    // set nor a frame in the port.
    EXPECT_FALSE(link.flags.fw_busy);
    EXPECT_TRUE(port.bytes.empty());
}

TEST_F(FirmwareUpdateTest, EarlyEndsLeaveTheStationReadyForAnotherTry) {
    struct Case {
        const char* name;
        std::function<TFirmwareUpdate::Outcome(TFirmwareUpdate&)> end;
        const char* text;
    };
    // The rows share one update object, so the second Begin already shows that the first end left
    // it usable. The silent row ticks 10 s after the last request, which came at 5,000 ms.
    const Case cases[] = {
        {"wrong bootloader", [](TFirmwareUpdate& u) { return u.OnWrongBootloader(); },
         "Wrong bootloader! Stopped"},
        {"silent board", [](TFirmwareUpdate& u) { return u.Tick(5'000 + 10'000); },
         "No answer from the bootloader! Stopped"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(update.Begin(Image(300), kEntryCode, 0)) << c.name;
        Step(0, 5'000);
        // Moves on to sending blocks, where the 10 s limit applies; after step 0 alone the longer
        // erase limit would hold.
        Step(1, 5'000);
        EXPECT_EQ(update.Tick(5'000 + 9'999), TFirmwareUpdate::Outcome::kNone) << c.name;
        EXPECT_EQ(c.end(update), TFirmwareUpdate::Outcome::kStopped) << c.name;
        EXPECT_EQ(update.status(), c.text);
        EXPECT_FALSE(link.flags.fw_busy) << c.name;
        EXPECT_EQ(Step(2), TFirmwareUpdate::Outcome::kNone) << c.name;  // late requests ignored
    }
    // Another try goes through from the start.
    ASSERT_TRUE(update.Begin(Image(256), kEntryCode, 0));
    Step(0);
    Step(1);
    Step(2);
    EXPECT_EQ(Step(2), TFirmwareUpdate::Outcome::kFinished);
}

// The bootloader counts blocks in a signed 16-bit word: 32,767 blocks of 128
// bytes is the largest image it can take, and it gets every one of them.
TEST_F(FirmwareUpdateTest, LargestImageGoesOutWholeAndOneByteMoreIsRefused) {
    // 4,194,176 bytes. The count 32767 is 0x7FFF, which is why the parameters below start with
    // 0x7F, 0xFF.
    constexpr size_t kLargest = 32767 * 128;
    EXPECT_FALSE(update.Begin(Image(kLargest + 1), kEntryCode, 0));
    EXPECT_FALSE(link.flags.fw_busy);
    EXPECT_TRUE(port.bytes.empty());

    const std::vector<uint8_t> image = Image(kLargest);
    ASSERT_TRUE(update.Begin(image, kEntryCode, 0));
    EXPECT_EQ(update.blocks(), 32767);
    port.Take();
    Step(0);
    EXPECT_EQ(port.Take(),
              EncodeFrame(msg::kBootloaderParams, {0x7F, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}));
    Step(1);
    // Sends blocks 1 to 32765, leaving the last one for the checked step below. ASSERT stops at
    // the first failure instead of reporting thousands.
    for (int i = 1; i < 32766; ++i) ASSERT_EQ(Step(2), TFirmwareUpdate::Outcome::kProgress);
    port.Take();
    EXPECT_EQ(Step(2), TFirmwareUpdate::Outcome::kProgress);
    // The size is a multiple of 128, so the last block is the image's own final 128 bytes without
    // padding.
    EXPECT_EQ(port.Take(), BlockFrame(32766, std::span<const uint8_t>(image).last(128)));
    EXPECT_EQ(Step(2), TFirmwareUpdate::Outcome::kFinished);
    EXPECT_EQ(port.Take(), EncodeFrame(msg::kBootloaderBlock, {0xFF, 0xFF}));
}

// The bootloader is given 10 s for each answer, except for the chip erase,
// which may take minutes on a large flash; its seconds are shown meanwhile.
TEST_F(FirmwareUpdateTest, ChipEraseHasItsOwnLimitAndTheOtherStepsKeepTheirs) {
    struct Case {
        const char* wait;
        std::vector<uint8_t> steps;  // answered at 5 s, then silence
        int64_t limit_ms;
    };
    const Case cases[] = {
        {"for the bootloader", {}, 10'000},
        {"for the chip erase", {0}, 120'000},
        {"for the next block", {0, 1}, 10'000},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(update.Begin(Image(300), kEntryCode, 0)) << c.wait;
        // With no steps the silence is counted from Begin at 0, otherwise from the last request at
        // 5,000 ms.
        const int64_t heard = c.steps.empty() ? 0 : 5'000;
        for (uint8_t s : c.steps) Step(s, heard);
        // Compares with kStopped and not kNone because during the erase a Tick can return
        // kProgress for a new seconds text. The pair of calls fixes the limit to the millisecond:
        // one short of it goes on, the limit itself stops.
        EXPECT_NE(update.Tick(heard + c.limit_ms - 1), TFirmwareUpdate::Outcome::kStopped)
            << c.wait;
        EXPECT_TRUE(link.flags.fw_busy) << c.wait;
        EXPECT_EQ(update.Tick(heard + c.limit_ms), TFirmwareUpdate::Outcome::kStopped) << c.wait;
        EXPECT_EQ(update.status(), "No answer from the bootloader! Stopped") << c.wait;
    }

    ASSERT_TRUE(update.Begin(Image(300), kEntryCode, 0));
    Step(0, 1'000);
    EXPECT_EQ(update.status(), "Chip erase...");
    // 999 ms into the erase no full second has passed, so the text stays as it is.
    EXPECT_EQ(update.Tick(1'999), TFirmwareUpdate::Outcome::kNone);
    EXPECT_EQ(update.Tick(13'000), TFirmwareUpdate::Outcome::kProgress);
    EXPECT_EQ(update.status(), "Chip erase... (12 s)");
    EXPECT_EQ(update.Tick(13'500), TFirmwareUpdate::Outcome::kNone);  // the same second
    // 99 s of silence is far beyond the ordinary 10 s, which shows that the longer limit is in
    // force.
    EXPECT_EQ(update.Tick(100'000), TFirmwareUpdate::Outcome::kProgress);
    EXPECT_EQ(update.status(), "Chip erase... (99 s)");
    // The first block request ends the erase, and from this moment the 10 s limit applies again.
    EXPECT_EQ(Step(1, 100'000), TFirmwareUpdate::Outcome::kProgress);
    EXPECT_EQ(update.status(), "Updating (0%)");
    EXPECT_EQ(update.Tick(109'999), TFirmwareUpdate::Outcome::kNone);
    // Each request starts the limit anew: the gaps are 9,999, 9,011 and 9,000 ms, and though they
    // add up to 28 s the update finishes.
    Step(2, 109'999);
    Step(2, 119'000);
    EXPECT_EQ(Step(2, 128'000), TFirmwareUpdate::Outcome::kFinished);
}

TEST_F(FirmwareUpdateTest, WrongBootloaderWithoutAnUpdateOnlyShowsTheText) {
    // Returns kProgress rather than kStopped because there is no update to end; the text changes
    // and version_ok is left alone.
    EXPECT_EQ(update.OnWrongBootloader(), TFirmwareUpdate::Outcome::kProgress);
    EXPECT_EQ(update.status(), "Wrong bootloader! Stopped");
    EXPECT_TRUE(link.flags.version_ok);
}

}  // namespace
}  // namespace sky::console
