/*
 * Drives the voicepack command line inside the test process and checks the exit status, the text
 * on both streams and the files left in a temporary folder. RunCli carries the calls. VoiceCli
 * supplies a folder and a list of two recordings, and VoiceCliOverOldPack first compiles a pack
 * with list and header, so that a refused or failed compile can be shown to leave those bytes
 * alone. SoundPack builds an undamaged image, which the cases for info then damage one way at a
 * time. Status 0 is success, 1 a failure, 2 a bad command line and 3 a pack written without some
 * recordings.
 */
#include "voicebinder/voice_cli.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>

#include "base/suite_version.h"
#include "tests/support/file_size_limit.h"
#include "tests/voicebinder/voice_fixture.h"
#include "voicebinder/voice_list.h"
#include "voicebinder/voice_pack.h"

namespace sky::voice {
namespace {

using test::MakeWav;
using test::SetPackEntry;
using test::TempFolder;
using test::TestSamples;

// The result of one run, with the two streams kept apart so that a test can tell which one a
// message went to.
struct CliRun {
    int status;
    std::string out, err;
};

// The arguments begin with the subcommand, without a program name, and string streams take the
// place of standard output and standard error.
CliRun RunCli(std::vector<std::string> args) {
    std::ostringstream out, err;
    int status = RunVoiceBinderCli(args, out, err);
    return {status, out.str(), err.str()};
}

class VoiceCli : public ::testing::Test {
protected:
    // A list with slot 1 and slot 3 filled and only four lines in all.
    std::string WriteShortList() {
        // Recordings go to slots by their position after the "Path" line, so the blank line keeps
        // slot 2 empty and three.wav lands in slot 3. 320 samples make 2 frames of 160, or 66
        // bytes at 33 bytes a frame; 800 samples make 5 frames, or 165 bytes. The sizes expected
        // below rest on these numbers.
        std::string a = dir.Write("one.wav", MakeWav(TestSamples(320)));
        std::string c = dir.Write("three.wav", MakeWav(TestSamples(800)));
        return dir.WriteText("in.list", "Path\r\n" + a + "\r\n\r\n" + c + "\r\n");
    }
    TempFolder dir;
};

TEST_F(VoiceCli, CompileWritesPackListAndHeader) {
    std::string list = WriteShortList();
    std::string out = dir.File("voice.QVPack");
    CliRun r = RunCli({"compile", list, out, "--name", "Quad16", "--header"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The pack is 548 bytes of header and slot table plus 66 and 165 bytes of sound, 779 together,
    // which is less than one kb and shows as 0. Raw data counts one byte a sample: 320 + 800 =
    // 1120.
    EXPECT_EQ(r.out,
              "===\nCompiling sound files\nfile one.wav added\nfile three.wav added\n"
              "Done. 0 of 128kb used\nVoicepack size 779 bytes\nRaw data  size 1120 bytes\n");
    auto image = TempFolder::Read(out);
    ASSERT_EQ(image.size(), 779u);
    TVoicePackView view = ReadVoicePack(image);
    EXPECT_EQ(view.name, "Quad16");
    // Index 2 is slot 3: entries count from 0, slots in messages from 1.
    EXPECT_EQ(view.entries[2].entry.size, 165u);
    std::string error;
    // The list beside the pack must keep the blank line of slot 2, or three.wav would come back at
    // another index.
    auto paths = ReadVoiceListFile(out + ".list", &error);
    ASSERT_TRUE(paths) << error;
    EXPECT_EQ((*paths)[0], dir.File("one.wav"));
    EXPECT_EQ((*paths)[2], dir.File("three.wav"));
    EXPECT_TRUE(std::filesystem::exists(dir.File("Quad16.h")));
    // Comparing the whole folder also catches a temporary file left behind. The expected names are
    // in byte order, capitals first.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"Quad16.h", "in.list", "one.wav", "three.wav",
                                                     "voice.QVPack", "voice.QVPack.list"}));
}

TEST_F(VoiceCli, CompileDefaultsToProject1WithoutHeader) {
    std::string out = dir.File("voice.QVPack");
    ASSERT_EQ(RunCli({"compile", WriteShortList(), out}).status, 0);
    EXPECT_EQ(ReadVoicePack(TempFolder::Read(out)).name, "Project1");
    EXPECT_FALSE(std::filesystem::exists(dir.File("Project1.h")));
}

TEST_F(VoiceCli, FailuresExitWithOneBadCommandLinesWithTwoAndWriteNothing) {
    // This list ends its lines with a bare line feed, where WriteShortList uses carriage return
    // and line feed. The message must still be about the recording and not about the list.
    std::string missing_wav = dir.WriteText("bad.list", "Path\n" + dir.File("gone.wav") + "\n");
    std::string out = dir.File("voice.QVPack");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    // Status 1 is for commands that were understood but could not be carried out, status 2 for
    // those that could not be parsed. The name "../up" parses and is refused with 1, while
    // "SeventeenLetters!" has 17 characters, one over the limit, and counts as a bad command line.
    // So do --help with another word after it and an empty command.
    const Case cases[] = {
        {{"compile", missing_wav, out}, 1, dir.File("gone.wav")},
        {{"compile", dir.File("nolist"), out}, 1, dir.File("nolist")},
        {{"compile", WriteShortList(), out, "--name", "../up", "--header"}, 1, "../up"},
        {{"compile", WriteShortList(), out, "--name", "SeventeenLetters!"}, 2, "longer than 16"},
        {{"compile", WriteShortList(), out, "--bogus"}, 2, "--bogus"},
        {{"compile", WriteShortList(), out, "--name"}, 2, "--name needs a value"},
        {{"compile", WriteShortList()}, 2, "Usage: voicebinder-cli"},
        {{"info"}, 2, "Usage: voicebinder-cli"},
        {{"play"}, 2, "Usage: voicebinder-cli"},
        {{"--verbose"}, 2, "Usage: voicebinder-cli"},
        {{"--help", "compile"}, 2, "Usage: voicebinder-cli"},
        {{}, 2, "Usage: voicebinder-cli"},
    };
    for (const Case& c : cases) {
        CliRun r = RunCli(c.args);
        EXPECT_EQ(r.status, c.status) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // A specific message, such as the one for --name, must come together with the usage text
        // and not in place of it.
        if (c.status == 2) {
            EXPECT_NE(r.err.find("Usage: voicebinder-cli"), std::string::npos);
        }
        EXPECT_FALSE(std::filesystem::exists(out)) << c.message;
    }
}

TEST_F(VoiceCli, HelpAndVersionGoToStandardOutput) {
    // Help that was asked for is a success and goes to standard output; after a bad command line
    // the usage text goes to standard error.
    for (const char* help : {"--help", "-h"}) {
        CliRun r = RunCli({help});
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(r.out.starts_with("Usage: voicebinder-cli compile LIST OUT")) << r.out;
        EXPECT_NE(r.out.find("Exit status"), std::string::npos);
        EXPECT_NE(r.out.find("  3  compile skipped some recordings; OUT was written without them"),
                  std::string::npos);
        EXPECT_EQ(r.err, "");
    }
    CliRun r = RunCli({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string("voicebinder-cli ") + kSuiteVersion + "\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(VoiceCli, InfoListsNameAndSlots) {
    std::string out = dir.File("voice.QVPack");
    ASSERT_EQ(RunCli({"compile", WriteShortList(), out, "--name", "Wing"}).status, 0);
    CliRun r = RunCli({"info", out});
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    std::vector<std::string> all;
    while (std::getline(lines, line)) all.push_back(line);
    // One line for the name and one for each of the 65 slots. The 66th table entry is not listed.
    ASSERT_EQ(all.size(), 66u);
    EXPECT_EQ(all[0], "Wing");
    // The columns are index from 0, slot name, offset and size. Index 1 is empty and takes no
    // room, so index 2 starts at the same 548 + 66 = 614, and the last slot sits at 614 + 165 =
    // 779, the end of the file.
    EXPECT_EQ(all[1], "0 f_000s 548 66");
    EXPECT_EQ(all[2], "1 f_00s 614 0");
    EXPECT_EQ(all[3], "2 f_0 614 165");
    EXPECT_EQ(all[65], "64 f_ground_control 779 0");
}

TEST_F(VoiceCli, InfoReportsDamagedPacks) {
    auto image = BuildVoicePackImage("dmg", {}, {});
    // The table begins at byte 20 and an entry takes 8 bytes, the offset first and the size from
    // byte 4, each with its low byte first. Entry 5 therefore starts at byte 60; its byte 3 is the
    // top byte of the offset, and its byte 4 makes the size 33.
    image[20 + 8 * 5 + 3] = 0xFF;  // slot 5 offset far outside
    image[20 + 8 * 5 + 4] = 33;
    CliRun r = RunCli({"info", dir.Write("d.QVPack", image)});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("f_3 points outside"), std::string::npos) << r.err;

    // 40 bytes leave 20 for the table: entries 0 and 1 whole and 4 bytes of entry 2. Slots with a
    // whole entry are still printed, and the first one without gets dashes.
    image.resize(40);
    r = RunCli({"info", dir.Write("short.QVPack", image)});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("\n1 f_00s 0 0\n2 f_0 - -\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("shorter than 548"), std::string::npos);
    EXPECT_EQ(RunCli({"info", dir.File("none.QVPack")}).status, 1);
}

// A pack as the compiler lays it out: slot 1 of 66 bytes, slot 3 of 165.
std::vector<uint8_t> SoundPack() {
    VoiceSlotTable table{};
    // Empty slots carry an offset too, the place where the next sound would start: 614 after the
    // 66 bytes of slot 1 and 779 after the 165 bytes of slot 3.
    for (int k = 0; k < kVoiceEntryCount; ++k) table[k] = {k == 0 ? 548u : k <= 2 ? 614u : 779u, 0};
    table[0].size = 66;
    table[2].size = 165;
    // 66 + 165 = 231 bytes of sound, so slot 3 ends exactly where the image does.
    return BuildVoicePackImage("Sound", table, std::vector<uint8_t>(231, 0xD0));
}

TEST_F(VoiceCli, InfoNamesEveryDefectOfADamagedPack) {
    using Damage = std::function<void(std::vector<uint8_t>&)>;
    struct Case {
        const char* what;
        // Changes the image in place and may also change its length.
        Damage damage;
        std::vector<std::string> problems;  // one stderr line each, in this order
    };
    // Cutting to 300 bytes leaves (300 - 20) / 8 = 35 whole entries, so slots 1 and 3 can be read
    // but their data is gone; the lost entries share the one line about 548 bytes. Offset 20 lies
    // before 548, 160 is no multiple of 33, and 779 + 33 passes the end of the file. The 66th
    // entry ends at 746 + 33 = 779, within bounds, so only its being filled is reported. An empty
    // file has no format byte or count to complain about.
    const Case cases[] = {
        {"unknown format", [](auto& p) { p[0] = 0x7F; }, {"format byte is 127 instead of 1"}},
        {"entry count 0", [](auto& p) { p[1] = 0; }, {"entry count is 0 instead of 66"}},
        {"all zero",
         [](auto& p) { std::fill(p.begin(), p.end(), 0); },
         {"format byte is 0 instead of 1", "entry count is 0 instead of 66"}},
        {"all zero and short",
         [](auto& p) { p.assign(100, 0); },
         {"format byte is 0", "entry count is 0", "shorter than 548 bytes"}},
        {"empty file", [](auto& p) { p.clear(); }, {"shorter than 548 bytes"}},
        {"cut in the table",
         [](auto& p) { p.resize(300); },
         {"shorter than 548 bytes", "slot 1 f_000s points outside the voicepack",
          "slot 3 f_0 points outside the voicepack"}},
        {"two slots at one offset",
         [](auto& p) { SetPackEntry(p, 5, 548, 66); },
         {"slot 1 f_000s shares data with slot 6 f_3 - it cannot be played",
          "slot 6 f_3 shares data with slot 1 f_000s - it cannot be played"}},
        {"slot inside the header",
         [](auto& p) { SetPackEntry(p, 10, 20, 33); },
         {"slot 11 f_8 starts inside the header - it cannot be played"}},
        {"size not whole frames",
         [](auto& p) { SetPackEntry(p, 2, 614, 160); },
         {"slot 3 f_0 holds 160 bytes, not whole 33-byte frames - it cannot be played"}},
        {"filled 66th entry",
         [](auto& p) { SetPackEntry(p, 65, 746, 33); },
         {"table entry 66 holds 33 bytes, but it must be empty"}},
        {"data past the end",
         [](auto& p) { SetPackEntry(p, 64, 779, 33); },
         {"slot 65 f_ground_control points outside the voicepack - it cannot be played"}},
    };
    std::string sound = dir.Write("sound.QVPack", SoundPack());
    // The undamaged image has to pass first; otherwise the problems found below could come from
    // SoundPack and not from the damage.
    CliRun r = RunCli({"info", sound});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.err, "");
    for (const Case& c : cases) {
        auto image = SoundPack();
        c.damage(image);
        std::string pack = dir.Write("damaged.QVPack", image);
        r = RunCli({"info", pack});
        EXPECT_EQ(r.status, 1) << c.what;
        // Even a file without a single byte gets the full listing of a name line and 65 slots.
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 66) << c.what;
        std::istringstream err(r.err);
        std::string line;
        // Problems are matched one to one and in order. A missing line stops the test here, and a
        // surplus one is caught by the getline after the loop.
        for (const std::string& problem : c.problems) {
            ASSERT_TRUE(std::getline(err, line)) << c.what << ": missing " << problem;
            EXPECT_TRUE(line.starts_with("voicebinder-cli: " + pack + ": ")) << line;
            EXPECT_NE(line.find(problem), std::string::npos) << c.what << ": " << line;
        }
        EXPECT_FALSE(std::getline(err, line)) << c.what << ": more problems: " << line;
    }
}

class VoiceCliOverOldPack : public VoiceCli {
protected:
    // A pack with list and header compiled before, and a new list for the
    // compile that must not replace them.
    void SetUp() override {
        std::vector<std::string> args = {"compile", WriteShortList(), pack,
                                         "--name",  "Quad",           "--header"};
        ASSERT_EQ(RunCli(args).status, 0);
        // 8000 samples give 50 frames or 1650 bytes, so a pack from this list has 2198 bytes and
        // cannot be mistaken for the old one of 779.
        new_list = dir.WriteText(
            "new.list", "Path\n" + dir.Write("long.wav", MakeWav(TestSamples(8000))) + "\n");
        old_pack = TempFolder::Read(pack);
        old_list = TempFolder::Read(pack + ".list");
        old_header = TempFolder::Read(dir.File("Quad.h"));
    }
    // Uses the output path and name of the pack from SetUp, so a run that succeeds replaces all
    // three old files.
    CliRun CompileNew(const std::string& list) {
        return RunCli({"compile", list, pack, "--name", "Quad", "--header"});
    }
    // The old files unchanged and nothing else left in the folder.
    void ExpectOldFilesOnly(const std::vector<std::string>& names, const std::string& what) {
        EXPECT_EQ(dir.Names(), names) << what;
        EXPECT_EQ(TempFolder::Read(pack), old_pack) << what;
        for (const auto& [name, bytes] :
             {std::pair{"voice.QVPack.list", &old_list}, std::pair{"Quad.h", &old_header}}) {
            // A test may have put a folder under one of these names. Then there are no bytes to
            // compare, and the check of the names has to do.
            if (std::filesystem::is_regular_file(dir.File(name))) {
                EXPECT_EQ(TempFolder::Read(dir.File(name)), *bytes) << what;
            }
        }
    }

    // The initializer calls dir, which belongs to the base class and is therefore built before
    // this member.
    std::string pack = dir.File("voice.QVPack");
    std::string new_list;
    std::vector<uint8_t> old_pack, old_list, old_header;
};

TEST_F(VoiceCliOverOldPack, AFolderInTheWayOfAnyOutputLeavesAllThreeAsTheyWere) {
    for (const auto& [name, bytes] :
         {std::pair{"voice.QVPack.list", &old_list}, std::pair{"Quad.h", &old_header}}) {
        std::string blocked = dir.File(name);
        std::filesystem::remove(blocked);
        std::filesystem::create_directory(blocked);
        // Taken after the folder has replaced the file, so the expected names already include it.
        auto names = dir.Names();
        CliRun r = CompileNew(new_list);
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_NE(r.err.find("\"" + blocked + "\": it is a folder - nothing written"),
                  std::string::npos)
            << r.err;
        ExpectOldFilesOnly(names, name);
        // Puts the old file back, so that the next round has a single obstacle.
        std::filesystem::remove(blocked);
        dir.Write(name, *bytes);
    }
}

TEST_F(VoiceCliOverOldPack, AWriteThatFailsPartWayLeavesAllThreeAsTheyWere) {
    auto names = dir.Names();
    CliRun r;
    {
        // The new pack is larger than this; every other file of the test is smaller.
        test::FileSizeLimit limit(1500);
        // The pack needs 548 + 1650 = 2198 bytes, so the limit strikes while it is being written.
        // The enclosing block ends the limit's lifetime before the checks.
        r = CompileNew(new_list);
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Cannot write file"), std::string::npos) << r.err;
    ExpectOldFilesOnly(names, "full disk");
}

TEST_F(VoiceCliOverOldPack, AnOutputThatWouldReplaceAnInputOrAnotherOutputIsRefused) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Each case aims the pack at a file that the same run reads or writes. In the last one the
    // header for the name Quad belongs in the pack's folder as Quad.h, which is also the path
    // given for the pack, so two outputs would land on one file.
    const Case cases[] = {
        {{"compile", new_list, dir.File("long.wav")},
         "\"" + dir.File("long.wav") + "\": it is the recording for f_000s"},
        {{"compile", new_list, new_list}, "\"" + new_list + "\": it is the list being compiled"},
        {{"compile", new_list, dir.File("") + "/Quad.h", "--name", "Quad", "--header"},
         "\"" + dir.File("Quad.h") + "\": it is also the voicepack"},
    };
    auto names = dir.Names();
    // The inputs are compared as well, since ExpectOldFilesOnly reads only the three old outputs.
    auto wav = TempFolder::Read(dir.File("long.wav"));
    auto list = TempFolder::Read(new_list);
    for (const Case& c : cases) {
        CliRun r = RunCli(c.args);
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        ExpectOldFilesOnly(names, c.message);
        EXPECT_EQ(TempFolder::Read(dir.File("long.wav")), wav);
        EXPECT_EQ(TempFolder::Read(new_list), list);
    }
}

TEST_F(VoiceCliOverOldPack, TheListBesideThePackMayBeCompiledIntoIt) {
    // The list is read and then rewritten by the same run, which is allowed for the list that goes
    // with the pack. It names the same recordings, so all three outputs must come out byte for
    // byte as before.
    CliRun r = RunCli({"compile", pack + ".list", pack, "--name", "Quad", "--header"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(TempFolder::Read(pack), old_pack);
    EXPECT_EQ(TempFolder::Read(pack + ".list"), old_list);
    EXPECT_EQ(TempFolder::Read(dir.File("Quad.h")), old_header);
}

TEST_F(VoiceCliOverOldPack, ListsThatWouldShiftOrDropRecordingsAreRefusedNamingTheLine) {
    std::string wav = dir.File("long.wav");
    struct Case {
        std::string name, text, message;
    };
    // A list without "Path" on top is refused rather than read with its recordings one slot off.
    // The message quotes the first 40 characters of the line found. A file of no bytes has its own
    // message, while a blank first line is reported as found "".
    const Case cases[] = {
        {"nohead.list", wav + "\r\n" + wav + "\r\n",
         "line 1: expected \"Path\", found \"" + wav.substr(0, 40) + "\""},
        {"empty.list", "", "line 1: the list is empty, expected \"Path\""},
        {"blank.list", "\n\n", "line 1: expected \"Path\", found \"\""},
    };
    for (const Case& c : cases) {
        std::string list = dir.WriteText(c.name, c.text);
        auto names = dir.Names();
        CliRun r = CompileNew(list);
        EXPECT_EQ(r.status, 1) << c.name;
        // The list is rejected before the compile prints even its first line.
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(r.err, "voicebinder-cli: List file \"" + list + "\": " + c.message +
                             " - nothing written\n");
        ExpectOldFilesOnly(names, c.name);
    }
}

TEST_F(VoiceCli, FifosDevicesAndHugeFilesAreRefusedWithoutBlocking) {
    std::string fifo = dir.File("fifo");
    // Opening a FIFO for reading normally waits for a writer, and reading /dev/zero never reaches
    // an end, so both must be refused by their file type.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string huge = dir.File("huge.wav");
    // The limit is 64 MiB, or 67108864 bytes; one byte more is the smallest size to be refused.
    std::filesystem::resize_file(dir.Write("huge.wav", MakeWav(TestSamples(10))), (64u << 20) + 1);
    // Each call rewrites the same of.list, which is why the cases hold functions and not finished
    // arguments: the list gets its path just before the run. Built up front, the cases would all
    // see the path written last.
    const auto list_of = [&](const std::string& wav) {
        return dir.WriteText("of.list", "Path\n" + wav + "\n");
    };
    std::string out = dir.File("out.QVPack");
    struct Case {
        std::function<std::vector<std::string>()> args;
        std::string message;
    };
    const Case cases[] = {
        {[&] {
             return std::vector<std::string>{"compile", list_of(fifo), out};
         },
         "\"" + fifo + "\": not a regular file"},
        {[&] {
             return std::vector<std::string>{"compile", list_of("/dev/zero"), out};
         },
         "\"/dev/zero\": not a regular file"},
        {[&] {
             return std::vector<std::string>{"compile", list_of(huge), out};
         },
         "\"" + huge + "\": larger than 67108864 bytes"},
        {[&] {
             return std::vector<std::string>{"compile", fifo, out};
         },
         "\"" + fifo + "\": not a regular file"},
        {[&] {
             return std::vector<std::string>{"info", fifo};
         },
         "\"" + fifo + "\": not a regular file"},
        {[&] {
             return std::vector<std::string>{"info", "/dev/zero"};
         },
         "\"/dev/zero\": not a regular file"},
    };
    for (const Case& c : cases) {
        CliRun r = RunCli(c.args());
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(out)) << c.message;
    }
}

// The exit status tells whether every recording went into the pack: 3 when
// some were skipped (the pack written without them), 1 with nothing written
// when none could be used or the list names none.
TEST_F(VoiceCliOverOldPack, SkippedRecordingsAreToldByTheExitStatus) {
    std::vector<uint8_t> stereo = MakeWav(TestSamples(400));
    // Byte 22 of a plain WAV header begins the channel count, so this recording claims two
    // channels.
    stereo[22] = 2;
    const std::string good = dir.File("long.wav");
    const std::string tiny = dir.Write("tiny.wav", std::vector<uint8_t>(40, 0));
    const std::string wrong = dir.Write("stereo.wav", stereo);
    struct Case {
        std::string list;
        int status;
        std::string err;  // after "voicebinder-cli: "
        bool written;
    };
    // The first list names three recordings, as the blank line does not count, and two of them are
    // skipped. In the last list neither the line with one space nor "abc" counts as a recording,
    // so it ends like the list with nothing after "Path".
    const Case cases[] = {
        {"Path\n" + good + "\n" + tiny + "\n\n" + wrong + "\n", 3,
         "2 of 3 recordings skipped - " + pack + " written without them", true},
        {"Path\n" + tiny + "\n" + wrong + "\n", 1, "no recording could be used - nothing written",
         false},
        {"Path\r\n", 1, "names no recording - nothing written", false},
        {"Path\n \n\nabc\n", 1, "names no recording - nothing written", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        std::string list = dir.WriteText("skip.list", c.list);
        const auto names = dir.Names();
        CliRun r = CompileNew(list);
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(r.err.starts_with("voicebinder-cli: ")) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        if (c.written) {
            TVoicePackView view = ReadVoicePack(TempFolder::Read(pack));
            // 8000 samples are 50 frames of 33 bytes. Slot 2 was named in the list but skipped,
            // and stays empty.
            EXPECT_EQ(view.entries[0].entry.size, 50u * 33);
            EXPECT_EQ(view.entries[1].entry.size, 0u);
            EXPECT_NE(r.out.find("skip file tiny.wav - too small"), std::string::npos) << r.out;
            // This run replaced the pack, its list and the header, which the next cases compare
            // against.
            SetUp();  // the old files again
        } else {
            ExpectOldFilesOnly(names, c.list);
        }
        std::filesystem::remove(list);
    }
}

TEST_F(VoiceCli, FileContentsAreShownWithTheirControlCharactersEscaped) {
    const std::string red = "\x1b[31mred\x07";
    // The file name itself holds control characters, ESC and BEL. With only 40 bytes the file is
    // skipped, which brings its name into the output.
    const std::string wav = dir.Write(red + ".wav", std::vector<uint8_t>(40, 0));
    const std::string ok = dir.Write("ok.wav", MakeWav(TestSamples(400)));
    std::string out = dir.File("out.QVPack");
    CliRun r = RunCli({"compile", dir.WriteText("l.list", "Path\n" + ok + "\n" + wav + "\n"), out,
                       "--name", "\x1b]0;x\x9c"});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.out.find("skip file \\x1B[31mred\\x07.wav - too small\n"), std::string::npos)
        << r.out;
    r = RunCli({"info", out});
    EXPECT_TRUE(r.out.starts_with("\\x1B]0;x\\x9C\n")) << r.out;
    // C2 9B is the UTF-8 form of the control character U+009B and must be escaped, while C3 A9 is
    // an ordinary letter and passes unchanged.
    r = RunCli({"compile", dir.WriteText("bad.list", "\x1b[2J\xc2\x9b\xc3\xa9\r\n"), out});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("found \"\\x1B[2J\\xC2\\x9B\xc3\xa9\""), std::string::npos) << r.err;
    for (const std::string* text : {&r.out, &r.err}) {
        for (char ch : *text) {
            // Where char is signed, the letter's bytes C3 and A9 would be negative and fail b >=
            // 0x20 without this cast.
            const auto b = static_cast<unsigned char>(ch);
            EXPECT_TRUE(b == '\n' || (b >= 0x20 && b != 0x7F && b != 0x9B && b != 0x9C)) << int{b};
        }
    }
}

TEST_F(VoiceCli, InfoRefusesAPackLargerThanTheVoiceAreaUnread) {
    std::string big = dir.Write("big.QVPack", SoundPack());
    // One byte over 1 MiB. The pack at the front is intact, so the empty standard output shows
    // that the size is checked before anything is printed.
    std::filesystem::resize_file(big, (1u << 20) + 1);
    CliRun r = RunCli({"info", big});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "voicebinder-cli: Cannot read file \"" + big + "\": larger than 1048576 bytes\n");
    std::filesystem::resize_file(big, 1u << 20);  // as large as the area: read
    EXPECT_EQ(RunCli({"info", big}).out.substr(0, 6), "Sound\n");
}

TEST_F(VoiceCli, AFailedWriteNamesTheSystemsReason) {
    std::string list = dir.WriteText(
        "long.list", "Path\n" + dir.Write("long.wav", MakeWav(TestSamples(40000))) + "\n");
    std::string out = dir.File("voice.QVPack");
    CliRun r;
    {
        test::FileSizeLimit limit(1500);  // the pack is far larger
        // 40000 samples give 250 frames, so the pack would need 548 + 8250 = 8798 bytes.
        r = RunCli({"compile", list, out});
    }
    EXPECT_EQ(r.status, 1);
    // EFBIG is the error for a write past the file size limit. Its text comes from strerror, so
    // the test does not depend on the system's wording.
    EXPECT_EQ(r.err, "voicebinder-cli: Cannot write file \"" + out + "\": " + std::strerror(EFBIG) +
                         " - nothing written\n");
    EXPECT_FALSE(std::filesystem::exists(out));
}

// Output that cannot be written throws here, as any unforeseen failure might.
class FailingBuffer : public std::streambuf {
    // The buffer has no put area, so the first character written arrives here, and returning eof
    // makes the stream set badbit.
    int_type overflow(int_type) override { return traits_type::eof(); }
};

TEST_F(VoiceCli, WhateverEscapesEndsTheRunWithAMessage) {
    std::string pack = dir.Write("sound.QVPack", SoundPack());
    FailingBuffer buffer;
    std::ostream out(&buffer);
    // With this mask a failed write throws out of the output statement inside the run.
    // RunVoiceBinderCli has to catch that, report it on err and return 1.
    out.exceptions(std::ios::badbit);
    std::ostringstream err;
    std::vector<std::string> args = {"info", pack};
    EXPECT_EQ(RunVoiceBinderCli(args, out, err), 1);
    EXPECT_TRUE(err.str().starts_with("voicebinder-cli: stopped: ")) << err.str();
}

}  // namespace
}  // namespace sky::voice
