/*
 * Takes voice packs through the whole chain: recordings are written to a scratch folder, compiled
 * into an image, read back as a view, and their frames fetched or decoded. The layout tests skip
 * the compiler and hand BuildVoicePackImage a table of their own, so they can hold offsets and
 * sizes that compiling does not give. Expected offsets follow from a 548-byte header (20 bytes
 * plus 66 entries of 8) and 33 bytes for each started block of 160 samples. Tests that compile
 * make a fresh codec for each run, as the encoder's state runs on from slot to slot.
 */
#include "voicebinder/voice_pack.h"

#include <gsm.h>
#include <gtest/gtest.h>

#include "base/byte_io.h"
#include "tests/voicebinder/voice_fixture.h"
#include "voicebinder/voice_compiler.h"

namespace sky::voice {
namespace {

using test::MakeWav;
using test::TempFolder;
using test::TestSamples;

// Reads the table back through ReadVoicePack and keeps just the stored offset and size of each
// entry, dropping what the reader found wrong with it.
VoiceSlotTable TableOf(const std::vector<uint8_t>& image) {
    VoiceSlotTable table;
    TVoicePackView view = ReadVoicePack(image);
    for (int k = 0; k < kVoiceEntryCount; ++k) table[k] = view.entries[k].entry;
    return table;
}

TEST(VoicePackCompile, EmptyProjectIsHeaderOnlyWithAllEntriesEmpty) {
    TGsmCodec codec;
    TCompileResult r = CompileVoicePack({}, "Project1", codec);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.image.size(), 548u);
    EXPECT_EQ(r.image[0], 1);
    EXPECT_EQ(r.image[1], 66);
    EXPECT_EQ(std::string(r.image.begin() + 2, r.image.begin() + 10), "Project1");
    // The name field is bytes 2 to 17, so an 8-character name leaves bytes 10 to 17 as zero
    // padding; bytes 18 and 19 are the reserved bytes before the table.
    for (size_t i = 10; i < 20; ++i) EXPECT_EQ(r.image[i], 0) << i;
    // With no data, each entry still points at the end of the header rather than at 0.
    for (const TVoiceSlotEntry& e : TableOf(r.image)) {
        EXPECT_EQ(e.offset, 548u);
        EXPECT_EQ(e.size, 0u);
    }
    EXPECT_EQ(r.report,
              (std::vector<std::string>{"===", "Compiling sound files", "Done. 0 of 128kb used",
                                        "Voicepack size 548 bytes", "Raw data  size 0 bytes"}));
}

TEST(VoicePackCompile, SlotSizeIsWholeFramesOfSamples) {
    struct Case {
        size_t samples;
        uint32_t size;
    };
    // A started block counts as a whole frame: 321 samples need 3 frames, so 3 * 33 = 99 bytes,
    // while 320 fit in 2 frames and 66 bytes.
    for (Case c : {Case{1, 33}, Case{160, 33}, Case{320, 66}, Case{321, 99}}) {
        TempFolder dir;
        VoiceSlotPaths paths;
        paths[7] = dir.Write("a.wav", MakeWav(TestSamples(c.samples)));
        TGsmCodec codec;
        TCompileResult r = CompileVoicePack(paths, "p", codec);
        ASSERT_TRUE(r.ok);
        VoiceSlotTable t = TableOf(r.image);
        EXPECT_EQ(t[7].offset, 548u) << c.samples;
        EXPECT_EQ(t[7].size, c.size) << c.samples;
        // The empty slot after the recording points at the end of its data, and with no later
        // recording that is also the image size.
        EXPECT_EQ(t[8].offset, 548u + c.size);
        EXPECT_EQ(r.image.size(), 548u + c.size);
        // The raw size counts the samples before padding, so 321 samples report 321 bytes and not
        // 480.
        EXPECT_EQ(r.report.back(), "Raw data  size " + std::to_string(c.samples) + " bytes");
    }
}

TEST(VoicePackCompile, EmptySlotBetweenFilledSlotsPointsAtFollowingData) {
    TempFolder dir;
    VoiceSlotPaths paths;
    paths[0] = dir.Write("first.wav", MakeWav(TestSamples(320)));
    paths[1] = "abc";  // shorter than 5 characters counts as empty
    paths[2] = dir.Write("second.wav", MakeWav(TestSamples(160)));
    TGsmCodec codec;
    TCompileResult r = CompileVoicePack(paths, "p", codec);
    ASSERT_TRUE(r.ok);
    VoiceSlotTable t = TableOf(r.image);
    EXPECT_EQ(t[0].offset, 548u);
    EXPECT_EQ(t[0].size, 66u);
    // Slot 0 ends at 548 + 66 = 614. The empty slot takes that offset without moving it on, so the
    // next recording starts there too and ends at 614 + 33 = 647.
    EXPECT_EQ(t[1].offset, 614u);
    EXPECT_EQ(t[1].size, 0u);
    EXPECT_EQ(t[2].offset, 614u);
    EXPECT_EQ(t[2].size, 33u);
    // Entry 65 follows the last recording, so its offset equals the image size.
    EXPECT_EQ(t[65].offset, 647u);
    EXPECT_EQ(t[65].size, 0u);
    EXPECT_EQ(r.image.size(), 647u);
}

TEST(VoicePackCompile, FramesAreLibgsmFramesWithStateCarriedAcrossSlots) {
    TempFolder dir;
    auto a = TestSamples(500, 1), b = TestSamples(333, 2);
    VoiceSlotPaths paths;
    paths[3] = dir.Write("a.wav", MakeWav(a));
    paths[40] = dir.Write("b.wav", MakeWav(b));
    TGsmCodec codec;
    TCompileResult r = CompileVoicePack(paths, "p", codec);
    ASSERT_TRUE(r.ok);

    // One encoder serves both recordings, since GSM coding depends on the frames before. A new
    // encoder for the second recording would give other bytes from its first frame on.
    gsm reference = gsm_create();
    std::vector<uint8_t> expected;
    for (const auto* samples : {&a, &b}) {
        for (size_t at = 0; at < samples->size(); at += 160) {
            // Zeroed for each block, so the tail of a recording is padded with silence: 500
            // samples make 4 frames, the last with 20 real samples.
            gsm_signal block[160] = {};
            for (size_t i = 0; i < 160 && at + i < samples->size(); ++i) {
                // Unsigned 8-bit samples centre on 128, so 0 becomes -32768, 128 becomes 0 and 255
                // becomes 32512.
                block[i] = static_cast<gsm_signal>(((*samples)[at + i] - 128) * 256);
            }
            gsm_byte frame[33];
            gsm_encode(reference, block, frame);
            expected.insert(expected.end(), frame, frame + 33);
        }
    }
    gsm_destroy(reference);
    EXPECT_EQ(std::vector<uint8_t>(r.image.begin() + 548, r.image.end()), expected);
    // libgsm marks the start of each full-rate frame with 0xD in the upper four bits.
    EXPECT_EQ(r.image[548] >> 4, 0xD);
}

TEST(VoicePackCompile, BadRecordingsAreSkippedWithReportLines) {
    TempFolder dir;
    auto stereo = MakeWav(TestSamples(400));
    // Byte 22 is the low byte of the channel count.
    stereo[22] = 2;
    VoiceSlotPaths paths;
    paths[0] = dir.Write("tiny.wav", std::vector<uint8_t>(49, 0));
    paths[1] = dir.Write("stereo.wav", stereo);
    paths[2] = dir.Write("nosamples.wav", MakeWav({}));
    paths[3] = dir.Write("good.wav", MakeWav(TestSamples(2048)));
    TGsmCodec codec;
    TCompileResult r = CompileVoicePack(paths, "p", codec);
    ASSERT_TRUE(r.ok);
    // A wrong format takes two report lines, the others one. The good file's 2048 samples need 13
    // frames, so 548 + 13 * 33 = 977 bytes, which is still 0 whole kilobytes.
    EXPECT_EQ(r.report, (std::vector<std::string>{
                            "===", "Compiling sound files", "skip file tiny.wav - too small",
                            "skip file stereo.wav - invalid format", " need 8khz 8bit mono PCM",
                            "skip file nosamples.wav - too small", "file good.wav added",
                            "Done. 0 of 128kb used", "Voicepack size 977 bytes",
                            "Raw data  size 2048 bytes"}));
    VoiceSlotTable t = TableOf(r.image);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(t[k].size, 0u);
    EXPECT_EQ(t[3].size, 13u * 33);
}

// Unlike a bad recording, which is skipped, a missing one fails the run, and no partial image
// comes back although slot 0 is good.
TEST(VoicePackCompile, MissingRecordingStopsTheRunNamingTheFile) {
    TempFolder dir;
    VoiceSlotPaths paths;
    paths[0] = dir.Write("good.wav", MakeWav(TestSamples(400)));
    paths[1] = dir.File("gone.wav");
    TGsmCodec codec;
    TCompileResult r = CompileVoicePack(paths, "p", codec);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.image.empty());
    EXPECT_NE(r.error.find(dir.File("gone.wav")), std::string::npos) << r.error;
}

TEST(VoicePackImage, SixteenCharacterNameFillsTheFieldAndReadsBack) {
    std::string name = "ABCDEFGHIJKLMNOP";
    auto image = BuildVoicePackImage(name, {}, {});
    EXPECT_EQ(std::string(image.begin() + 2, image.begin() + 18), name);
    // A full name has no terminating zero inside its field, so the reader has to stop after 16
    // characters by count. A 17th character is dropped when the image is built.
    EXPECT_EQ(image[18], 0);
    EXPECT_EQ(ReadVoicePack(image).name, name);
    EXPECT_EQ(ReadVoicePack(BuildVoicePackImage(name + "Q", {}, {})).name, name);
}

TEST(VoicePackImage, DefectiveTablesAreFlaggedAndNeverReadOutside) {
    TGsmCodec codec;
    VoiceSlotTable table{};
    for (auto& e : table) e = {548, 0};
    table[0] = {548, 66};
    // The image is 548 + 66 = 614 bytes long, and this entry would end at 666.
    table[1] = {600, 66};            // runs past the end
    // The 32-bit sum would be 0x10, which looks as if it lies inside the image; the end has to be
    // compared without wrapping.
    table[2] = {0xFFFFFFF0u, 0x20};  // offset + size wraps 32 bits
    table[3] = {548, 40};            // not a whole number of frames
    std::vector<uint8_t> data(66, 0x5A);
    auto image = BuildVoicePackImage("x", table, data);
    TVoicePackView view = ReadVoicePack(image);
    EXPECT_TRUE(view.table_complete);
    // Entries 1 and 3 also start inside entry 0's data, yet entry 0 stays playable: an entry that
    // is refused for its own range or size does not count as sharing.
    EXPECT_EQ(view.entries[0].problem, "");
    EXPECT_NE(view.entries[1].problem, "");
    EXPECT_NE(view.entries[2].problem, "");
    EXPECT_TRUE(VoiceSlotFrames(image, view.entries[1]).empty());
    EXPECT_TRUE(VoiceSlotFrames(image, view.entries[2]).empty());
    EXPECT_TRUE(VoiceSlotFrames(image, view.entries[3]).empty());
    // The 0x5A filler lacks the 0xD frame mark, and decoding still gives 160 samples for each of
    // the two frames.
    EXPECT_EQ(codec.Decode(VoiceSlotFrames(image, view.entries[0])).size(), 320u);
    auto problems = DescribeVoicePackProblems(view);
    ASSERT_EQ(problems.size(), 3u);
    EXPECT_NE(problems[0].find("f_00s"), std::string::npos);
    // The space after f_0 keeps this from matching f_00s. Messages count slots from 1, so table
    // entry 3 is slot 4 below.
    EXPECT_NE(problems[1].find("f_0 "), std::string::npos);
    EXPECT_EQ(problems[2],
              "slot 4 f_1 holds 40 bytes, not whole 33-byte frames - it cannot be played");

    image.resize(100);  // header cut short: entries past byte 100 are absent
    view = ReadVoicePack(image);
    EXPECT_FALSE(view.table_complete);
    // Entry 9 takes bytes 92 to 99, the last that fit; entry 10 would start at byte 100. Entry 0
    // is still in the table, but its data at 548 is now past the end.
    EXPECT_TRUE(view.entries[9].in_table);
    EXPECT_FALSE(view.entries[10].in_table);
    EXPECT_NE(view.entries[0].problem, "");
    EXPECT_EQ(DescribeVoicePackProblems(view).front(),
              "voicepack is shorter than 548 bytes - its slot table is incomplete");
    EXPECT_EQ(ReadVoicePack(std::vector<uint8_t>{1, 66, 'a', 'b'}).name, "ab");
}

TEST(VoicePackImage, SlotsSharingDataAreBothRefusedTheRestStillPlay) {
    VoiceSlotTable table{};
    for (auto& e : table) e = {647, 0};
    table[0] = {548, 33};
    // Slot 2 covers 581 to 647 and slot 8 covers 614 to 647, so they overlap. Slot 1 ends at 581,
    // just where slot 2 starts, and touching is not sharing.
    table[1] = {581, 66};
    table[7] = {614, 33};  // the second half of slot 2's data
    auto image = BuildVoicePackImage("x", table, std::vector<uint8_t>(99, 0xD0));
    TVoicePackView view = ReadVoicePack(image);
    EXPECT_EQ(VoiceSlotFrames(image, view.entries[0]).size(), 33u);
    EXPECT_TRUE(VoiceSlotFrames(image, view.entries[1]).empty());
    EXPECT_TRUE(VoiceSlotFrames(image, view.entries[7]).empty());
    EXPECT_EQ(DescribeVoicePackProblems(view),
              (std::vector<std::string>{
                  "slot 2 f_00s shares data with slot 8 f_5 - it cannot be played",
                  "slot 8 f_5 shares data with slot 2 f_00s - it cannot be played"}));
}

// The compiler always lays slots out in order without gaps, but nothing the
// board plays depends on that, so other layouts load without complaint.
TEST(VoicePackImage, LayoutsTheCompilerDoesNotWriteButTheBoardCanPlayAreSound) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, TVoiceSlotEntry>> entries;
        size_t data_bytes;
    };
    // An entry of size 0 may hold any offset, even 0xFFFFFFFF, because there is nothing to read. A
    // range may end exactly at the image end, as 548 + 66 = 614 does in the last case.
    const Case cases[] = {
        {"slots in reverse order", {{0, {581, 33}}, {1, {548, 33}}}, 66},
        {"a gap between slots", {{0, {548, 33}}, {1, {614, 33}}}, 99},
        {"bytes after the last slot", {{0, {548, 33}}}, 100},
        {"empty slots pointing anywhere", {{0, {548, 33}}, {1, {0, 0}}, {65, {0xFFFFFFFF, 0}}}, 33},
        {"one slot ending at the image end", {{64, {548, 66}}}, 66},
    };
    for (const Case& c : cases) {
        VoiceSlotTable table{};
        for (auto& e : table) e = {548, 0};
        for (const auto& [k, e] : c.entries) table[static_cast<size_t>(k)] = e;
        auto image = BuildVoicePackImage("ok", table, std::vector<uint8_t>(c.data_bytes, 0xD0));
        image[18] = 0x55;  // the reserved bytes are not looked at
        TVoicePackView view = ReadVoicePack(image);
        EXPECT_EQ(DescribeVoicePackProblems(view), std::vector<std::string>{}) << c.what;
        for (const auto& [k, e] : c.entries) {
            // Entry 65 has a place in the table but is no playable slot, so no frames are asked
            // for.
            if (k < kVoiceSlotCount) {
                EXPECT_EQ(VoiceSlotFrames(image, view.entries[k]).size(), e.size) << c.what;
            }
        }
    }
}

TEST(VoicePackDecode, SamplesAreUnsignedAndWithinRange) {
    TempFolder dir;
    std::vector<uint8_t> loud(800);
    // A full-scale square wave, four samples at 0 and four at 255, drives the codec to both ends
    // of its range. A signed result or one that wraps would miss the expected extremes.
    for (size_t i = 0; i < loud.size(); ++i) loud[i] = (i / 4) % 2 ? 255 : 0;
    VoiceSlotPaths paths;
    paths[0] = dir.Write("loud.wav", MakeWav(loud));
    TGsmCodec codec;
    TCompileResult r = CompileVoicePack(paths, "p", codec);
    ASSERT_TRUE(r.ok);
    TVoicePackView view = ReadVoicePack(r.image);
    auto samples = codec.Decode(VoiceSlotFrames(r.image, view.entries[0]));
    ASSERT_EQ(samples.size(), 800u);
    EXPECT_EQ(*std::max_element(samples.begin(), samples.end()), 254);
    EXPECT_EQ(*std::min_element(samples.begin(), samples.end()), 0);
}

}  // namespace
}  // namespace sky::voice
