/*
 * Checks the setup steps behind the FlightGear group without any window: recognising a data
 * folder, copying the protocol file into it, and turning the launcher profile into fgfs arguments.
 * The tests build small data folders in a temporary place and take the real plug-in files from the
 * source tree's redist folder. Failures are checked from two sides, the error text that comes back
 * and the state of the folder afterwards. One test runs the copy without root rights, so that file
 * permissions count.
 */
#include "console/flightgear_setup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/source_dir.h"
#include "tests/support/temp_folder.h"
#include "tests/support/without_root.h"

namespace sky::console {
namespace {

namespace fs = std::filesystem;

// The stream is a temporary, so the file is written out and closed by the end of the statement and
// the next step sees its full content.
void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A missing file gives an empty string, so comparisons against a known text such as "old" also
// prove that the file is there.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A data folder laid out as FlightGear's: "Protocol" and "version" inside.
fs::path MakeDataFolder(const fs::path& at) {
    fs::create_directories(at / "Protocol");
    WriteText(at / "version", "2020.3.18\n");
    return at;
}

fs::path RedistFolder() { return sky::test::SourceDir() / "redist"; }

// Each refused folder misses a single condition or more: "Protocol" has to be a folder and
// "version" has to be a file, and the folder's own name does not matter. The Debian folder is
// accepted with and without a trailing slash.
TEST(FlightGearFolder, RecognisedByWhatItHolds) {
    test::TempFolder temp;
    const fs::path debian = MakeDataFolder(temp / "usr/share/games/flightgear");
    fs::create_directories(temp / "FlightGear-empty");
    fs::create_directories(temp / "no-version/Protocol");
    fs::create_directories(temp / "version-folder/Protocol");
    // Here "version" exists but is a folder, so a plain test for existence would wrongly accept
    // it. The "protocol-file" case below is the reverse, with "Protocol" as a file.
    fs::create_directories(temp / "version-folder/version");
    fs::create_directories(temp / "protocol-file");
    WriteText(temp / "protocol-file/Protocol", "");
    WriteText(temp / "protocol-file/version", "1");
    const std::pair<fs::path, bool> cases[] = {
        {debian, true},
        {debian.string() + "/", true},
        {temp / "FlightGear-empty", false},
        {temp / "no-version", false},
        {temp / "version-folder", false},
        {temp / "protocol-file", false},
        {temp / "missing", false},
        {"", false},
    };
    for (const auto& [path, recognised] : cases) {
        EXPECT_EQ(IsFlightGearDataFolder(path.string()), recognised) << path;
    }
}

TEST(FlightGearInstall, CopiesTheProtocolFileOverAnOlderOne) {
    test::TempFolder temp;
    const fs::path data = MakeDataFolder(temp / "fgdata");
    const fs::path target = data / "Protocol/talvane_sim.xml";
    WriteText(target, "old");
    std::string error;
    ASSERT_TRUE(InstallProtocol(RedistFolder().string(), data.string(), &error)) << error;
    EXPECT_EQ(ReadText(target), ReadText(RedistFolder() / "talvane_sim.xml"));
    // Nothing but the file itself is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(data / "Protocol"), fs::directory_iterator()),
              1);
}

// Two failures at opposite ends of the copy: first the source is missing, then the target cannot
// be replaced.
TEST(FlightGearInstall, FailuresLeaveTheFolderAsItWas) {
    test::TempFolder temp;
    const fs::path data = MakeDataFolder(temp / "fgdata");
    std::string error;
    // No plug-in file to copy.
    EXPECT_FALSE(InstallProtocol((temp / "nowhere").string(), data.string(), &error));
    EXPECT_NE(error.find("talvane_sim.xml"), std::string::npos) << error;
    // A copy that created its target before opening the source would leave a file here.
    EXPECT_TRUE(fs::is_empty(data / "Protocol"));
    // The target's name is taken by a folder.
    fs::create_directories(data / "Protocol/talvane_sim.xml");
    // Cleared so that the check below sees the second failure's text and not what the first one
    // left.
    error.clear();
    EXPECT_FALSE(InstallProtocol(RedistFolder().string(), data.string(), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(fs::is_directory(data / "Protocol/talvane_sim.xml"));
}

TEST(FlightGearInstall, AFolderTheUserMayNotWriteIsReported) {
    test::TempFolder temp;
    const fs::path data = MakeDataFolder(temp / "fgdata");
    // The plug-in file gets its own copy in the temporary folder, whose permissions the test
    // controls, so the only thing that can stop the copy is the target folder.
    const fs::path plugin = temp / "redist";
    fs::create_directories(plugin);
    WriteText(plugin / "talvane_sim.xml", "<PropertyList/>\n");
    WriteText(data / "Protocol/talvane_sim.xml", "old");
    // Readable and passable for everyone, writable by nobody.
    for (const fs::path& p : {temp.path(), data, data / "Protocol"}) ::chmod(p.c_str(), 0755);
    ::chmod(plugin.c_str(), 0755);
    ::chmod((plugin / "talvane_sim.xml").c_str(), 0644);
    ::chmod((data / "Protocol").c_str(), 0555);
    // Root may write into a folder whatever its mode says, so the step has to run without those
    // rights to meet the refusal. The result comes back as one string: "installed" for success,
    // otherwise the error text.
    const std::string report = test::RunWithoutRoot([&] {
        std::string error;
        return InstallProtocol(plugin.string(), data.string(), &error) ? std::string("installed")
                                                                       : error;
    });
    ::chmod((data / "Protocol").c_str(), 0755);
    // Write access was given back just before this, as an ordinary user could not remove the
    // folder's content without it.
    EXPECT_NE(report, "installed");
    EXPECT_FALSE(report.empty());
    EXPECT_EQ(ReadText(data / "Protocol/talvane_sim.xml"), "old");
}

// The profile mixes the forms a hand-edited file may have: a Windows line end, an empty line,
// spaces around an option, an indented note and a last line without a newline. Six lines leave
// three options, behind the data folder, which always comes first.
TEST(FlightGearLaunch, ProfileLinesAfterTheDataFolder) {
    const std::string profile =
        "# notes\r\n"
        "--aircraft=Rascal110-JSBSim\r\n"
        "\n"
        "   --timeofday=noon  \n"
        "  # indented note\n"
        "--generic=socket,out,25,127.0.0.1,5402,udp,talvane_sim";
    const std::vector<std::string> expected = {
        "--fg-root=/usr/share/games/flightgear/", "--aircraft=Rascal110-JSBSim", "--timeofday=noon",
        "--generic=socket,out,25,127.0.0.1,5402,udp,talvane_sim"};
    EXPECT_EQ(FlightGearArguments(profile, "/usr/share/games/flightgear/"), expected);
    // An empty profile still gives a usable command line, with the data folder alone.
    EXPECT_EQ(FlightGearArguments("", "/fg"), std::vector<std::string>{"--fg-root=/fg"});
}

TEST(FlightGearLaunch, TheShippedProfileStartsBothStreamsAndTheAircraft) {
    std::string profile, error;
    ASSERT_TRUE(ReadLauncherProfile(RedistFolder().string(), &profile, &error)) << error;
    const std::vector<std::string> arguments = FlightGearArguments(profile, "/fg/");
    auto has = [&](const std::string& prefix) {
        // rfind with position 0 can only match at the very start, so this is a prefix test and not
        // a search through the whole argument.
        return std::any_of(arguments.begin(), arguments.end(),
                           [&](const std::string& a) { return a.rfind(prefix, 0) == 0; });
    };
    EXPECT_EQ(arguments.front(), "--fg-root=/fg/");
    EXPECT_TRUE(has("--generic=socket,out,")) << profile;
    EXPECT_TRUE(has("--generic=socket,in,")) << profile;
    EXPECT_TRUE(has("--aircraft=")) << profile;
    for (const std::string& a : arguments) {
        if (a.rfind("--generic=", 0) != 0) continue;
        const bool out = a.find(",out,") != std::string::npos;
        // The stream out of FlightGear has to use port 5402 and the one into it port 5403, both
        // over UDP on the loopback address and both with the protocol file's name without its
        // extension.
        EXPECT_NE(
            a.find(out ? ",127.0.0.1,5402,udp,talvane_sim" : ",127.0.0.1,5403,udp,talvane_sim"),
            std::string::npos)
            << a;
    }
    EXPECT_FALSE(ReadLauncherProfile("/nonexistent", &profile, &error));
    EXPECT_NE(error.find("talvane_sim.fgrun"), std::string::npos) << error;
}

}  // namespace
}  // namespace sky::console
