#include "voicebinder/voice_cli.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "tests/voicebinder/voice_fixture.h"
#include "voicebinder/voice_list.h"
#include "voicebinder/voice_pack.h"

namespace sky::voice {
namespace {

using test::MakeWav;
using test::TempFolder;
using test::TestSamples;

struct CliRun {
    int status;
    std::string out, err;
};

CliRun RunCli(std::vector<std::string> args) {
    std::ostringstream out, err;
    int status = RunVoiceBinderCli(args, out, err);
    return {status, out.str(), err.str()};
}

class VoiceCli : public ::testing::Test {
protected:
    // A list with slot 1 and slot 3 filled and only four lines in all.
    std::string WriteShortList() {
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
    EXPECT_EQ(r.out,
              "===\nCompiling sound files\nfile one.wav added\nfile three.wav added\n"
              "Done. 0 of 128kb used\nVoicepack size 779 bytes\nRaw data  size 1120 bytes\n");
    auto image = TempFolder::Read(out);
    ASSERT_EQ(image.size(), 779u);
    TVoicePackView view = ReadVoicePack(image);
    EXPECT_EQ(view.name, "Quad16");
    EXPECT_EQ(view.entries[2].entry.size, 165u);
    auto list_text = TempFolder::Read(out + ".list");
    VoiceSlotPaths paths = ParseVoiceList(std::string(list_text.begin(), list_text.end()));
    EXPECT_EQ(paths[0], dir.File("one.wav"));
    EXPECT_EQ(paths[2], dir.File("three.wav"));
    EXPECT_TRUE(std::filesystem::exists(dir.File("Quad16.h")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("voice.QVPack.part")));
}

TEST_F(VoiceCli, CompileDefaultsToProject1WithoutHeader) {
    std::string out = dir.File("voice.QVPack");
    ASSERT_EQ(RunCli({"compile", WriteShortList(), out}).status, 0);
    EXPECT_EQ(ReadVoicePack(TempFolder::Read(out)).name, "Project1");
    EXPECT_FALSE(std::filesystem::exists(dir.File("Project1.h")));
}

TEST_F(VoiceCli, FailuresExitWithOneAndWriteNothing) {
    std::string missing_wav = dir.WriteText("bad.list", "Path\n" + dir.File("gone.wav") + "\n");
    std::string out = dir.File("voice.QVPack");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"compile", missing_wav, out}, dir.File("gone.wav")},
        {{"compile", dir.File("nolist"), out}, dir.File("nolist")},
        {{"compile", WriteShortList(), out, "--name", "SeventeenLetters!"}, "longer than 16"},
        {{"compile", WriteShortList(), out, "--name", "../up", "--header"}, "../up"},
        {{"compile", WriteShortList(), out, "--bogus"}, "--bogus"},
        {{"compile", WriteShortList()}, "usage"},
        {{"play"}, "usage"},
        {{}, "usage"},
    };
    for (const Case& c : cases) {
        CliRun r = RunCli(c.args);
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(out)) << c.message;
    }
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
    ASSERT_EQ(all.size(), 66u);
    EXPECT_EQ(all[0], "Wing");
    EXPECT_EQ(all[1], "0 f_000s 548 66");
    EXPECT_EQ(all[2], "1 f_00s 614 0");
    EXPECT_EQ(all[3], "2 f_0 614 165");
    EXPECT_EQ(all[65], "64 f_ground_control 779 0");
}

TEST_F(VoiceCli, InfoReportsDamagedPacks) {
    auto image = BuildVoicePackImage("dmg", {}, {});
    image[20 + 8 * 5 + 3] = 0xFF;  // slot 5 offset far outside
    image[20 + 8 * 5 + 4] = 33;
    CliRun r = RunCli({"info", dir.Write("d.QVPack", image)});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("f_3 points outside"), std::string::npos) << r.err;

    image.resize(40);
    r = RunCli({"info", dir.Write("short.QVPack", image)});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("\n1 f_00s 0 0\n2 f_0 - -\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("shorter than 548"), std::string::npos);
    EXPECT_EQ(RunCli({"info", dir.File("none.QVPack")}).status, 1);
}

}  // namespace
}  // namespace sky::voice
