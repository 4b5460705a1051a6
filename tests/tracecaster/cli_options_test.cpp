/*
 * Checks how command-line words become a CliOptions: the log, the base name of the outputs, the
 * column groups, the rate and the mode flags. Most tests pass a word list through Parse and
 * compare the filled options, or expect a refusal with an error text. The last test runs the
 * program itself through RunCli in a temporary folder and compares its files, messages and exit
 * status with the fixtures.
 */
#include "tracecaster/cli_options.h"

#include <gtest/gtest.h>

#include "tests/tracecaster/test_files.h"

namespace sky::trace {
namespace {

// Taking a vector lets a test write the words as a braced list, which a span parameter would not
// accept everywhere.
bool Parse(std::vector<std::string_view> args, CliOptions& options, std::string& error) {
    return ParseCliArgs(args, options, error);
}

// Compares flag by flag, so a new column group must be added here or a difference in it goes
// unnoticed.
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
    // On by default, but off once the command line picks groups itself.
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
    // In turn: a rate that is not on offer, two options without their value, an unknown option and
    // a second log.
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
    // A missing log is no parsing mistake; the caller finds o.log empty and reports it.
    ASSERT_TRUE(Parse({"--att"}, o, error));
    EXPECT_TRUE(o.log.empty());  // "No file"
}

TEST(CliOptions, SalvageHelpAndVersion) {
    struct Case {
        std::vector<std::string_view> args;
        bool salvage, help, version;
    };
    // --salvage works on either side of the log name. --version ends the reading as --help does,
    // or "a" and "b" would be refused as two logs.
    const Case cases[] = {
        {{"--salvage", "a.qlog"}, true, false, false},
        {{"a.qlog", "--salvage"}, true, false, false},
        {{"--help"}, false, true, false},
        {{"--att", "--help", "--bogus"}, false, true, false},  // the rest is not read
        {{"--version", "a", "b"}, false, false, true},
    };
    for (const Case& c : cases) {
        CliOptions o;
        std::string error;
        ASSERT_TRUE(Parse(c.args, o, error)) << c.args[0];
        EXPECT_EQ(o.salvage, c.salvage) << c.args[0];
        EXPECT_EQ(o.help, c.help) << c.args[0];
        EXPECT_EQ(o.version, c.version) << c.args[0];
    }
}

using test_files::RunCli;
using test_files::Text;

TEST(TracecasterCli, WritesTheFixtureOutputsAndReportsFailures) {
    testing::TempFolder dir;
    const auto fixtures = std::filesystem::path(TEST_FIXTURES);
    // --gps is not named, as --kml turns that group on.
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
    // A mistake in the options gives 2, a run that fails gives 1.
    EXPECT_EQ(RunCli(dir, "--rate 7 x.qlog"), 2);
}

}  // namespace
}  // namespace sky::trace
