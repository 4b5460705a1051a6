#include "tracecaster/cli_options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/flightlog/temp_folder.h"

namespace sky::trace {
namespace {

bool Parse(std::vector<std::string_view> args, CliOptions& options, std::string& error) {
    return ParseCliArgs(args, options, error);
}

bool SameGroups(const ColumnGroups& a, const ColumnGroups& b) {
    return a.att == b.att && a.rci == b.rci && a.rco == b.rco && a.nav == b.nav && a.gps == b.gps &&
           a.raw == b.raw && a.pow == b.pow && a.dbg == b.dbg;
}

TEST(CliOptions, DefaultsAreTheWindowsDefaults) {
    CliOptions o;
    std::string error;
    ASSERT_TRUE(Parse({"logs/log_3.qlog"}, o, error));
    EXPECT_TRUE(SameGroups(o.convert.groups, ColumnGroups{}));
    EXPECT_TRUE(o.convert.groups.att);
    EXPECT_FALSE(o.convert.kml);
    EXPECT_FALSE(o.convert.terminal);
    EXPECT_EQ(o.convert.rate_divisor, 0);
    EXPECT_EQ(o.log, "logs/log_3.qlog");
    EXPECT_EQ(o.base, "log_3.qlog");  // in the current folder
}

TEST(CliOptions, GroupsKmlRateAndBase) {
    CliOptions o;
    std::string error;
    ASSERT_TRUE(Parse({"--pow", "--kml", "--log", "--rate", "1/5", "--out", "out/flight", "a.qlg"},
                      o, error));
    ColumnGroups want{};
    want.att = false;
    want.pow = true;
    want.gps = true;  // --kml selects the GPS columns
    EXPECT_TRUE(SameGroups(o.convert.groups, want));
    EXPECT_TRUE(o.convert.kml);
    EXPECT_TRUE(o.convert.terminal);
    EXPECT_EQ(o.convert.rate_divisor, 49);
    EXPECT_EQ(o.base, "out/flight");

    for (const RateItem& item : kOutputRateItems) {
        CliOptions r;
        ASSERT_TRUE(Parse({"--rate", item.text, "x"}, r, error));
        EXPECT_EQ(r.convert.rate_divisor, item.divisor);
    }
}

TEST(CliOptions, MistakesAreRefused) {
    const std::vector<std::vector<std::string_view>> cases = {
        {"--rate", "3", "x"}, {"--rate"}, {"--out"}, {"--bogus", "x"}, {"a", "b"},
    };
    for (const auto& args : cases) {
        CliOptions o;
        std::string error;
        EXPECT_FALSE(Parse(args, o, error)) << args[0];
        EXPECT_FALSE(error.empty());
    }
    CliOptions o;
    std::string error;
    ASSERT_TRUE(Parse({"--att"}, o, error));
    EXPECT_TRUE(o.log.empty());  // "No file"
}

// Runs the built program in `dir`; returns its exit status.
int RunCli(const testing::TempFolder& dir, const std::string& args) {
    std::string command = "cd '" + dir.path().string() + "' && '" TRACECASTER_CLI "' " + args +
                          " > out.txt 2> err.txt";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(TracecasterCli, WritesTheFixtureOutputsAndReportsFailures) {
    testing::TempFolder dir;
    const auto fixtures = std::filesystem::path(TEST_FIXTURES);
    std::string all = "--att --rci --rco --nav --raw --pow --dbg --kml --log ";
    ASSERT_EQ(RunCli(dir, all + "'" + (fixtures / "flight.qlog").string() + "'"), 0);
    EXPECT_EQ(Text(dir / "out.txt"), "Finished\n");
    EXPECT_EQ(Text(dir / "flight.qlog.csv"), Text(fixtures / "flight.all.csv"));
    EXPECT_EQ(Text(dir / "flight.qlog.kml"), Text(fixtures / "flight.kml"));
    EXPECT_EQ(Text(dir / "flight.qlog.log"), Text(fixtures / "flight.log"));

    EXPECT_EQ(RunCli(dir, "--att"), 1);
    EXPECT_EQ(Text(dir / "err.txt"), "No file\n");
    EXPECT_EQ(RunCli(dir, "missing.qlog"), 1);
    EXPECT_EQ(Text(dir / "err.txt"), "Invalid file\n");
    EXPECT_EQ(RunCli(dir, "--rate 7 x.qlog"), 2);
}

}  // namespace
}  // namespace sky::trace
