// skyconsole-cli mission survey as a separate process: the mission file it
// writes is the survey core's pattern, and what does not fit is refused
// with the line count it would need.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "apps/skyconsole-cli/cli_arguments.h"
#include "mission/mission_file.h"
#include "mission/survey_pattern.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_folder.h"

// Drives the built skyconsole-cli through RunCli and judges it by exit status, standard output,
// standard error and the file left on disk. One test plans the L-shaped field, repeats the
// planning in-process with the same numbers and compares the two item by item. The other passes
// command lines that must be refused and checks that each gives its exact message and leaves no
// file. Each test writes into its own temporary folder.
extern char** environ;

namespace sky::cli {
namespace {

using namespace console;

using Result = test::ProgramRun;

Result RunCli(std::vector<std::string> args) {
    return test::RunProgram(SKYCONSOLE_CLI_PATH, std::move(args));
}

// An L-shaped field of about 600 x 800 m near Zurich.
const std::string kField =
    "47.3769,8.5417;47.3769,8.5496;47.3787,8.5496;47.3787,8.5443;47.3841,8.5443;47.3841,8.5417";

TEST(SkyconsoleCliSurvey, WritesTheSurveyCoresPatternWithAnEndMarker) {
    test::TempFolder dir;
    const std::string out = dir.File("field.mission");
    // The options mix the "--name value" and "--name=value" forms, so both stay covered.
    const Result r = RunCli({"mission", "survey", out, "--polygon", kField, "--spacing", "40",
                             "--angle=auto", "--alt", "70", "--margin", "15", "--start", "SE"});
    ASSERT_EQ(r.status, kDone) << r.err;
    EXPECT_EQ(r.err, "");
    // rfind with start position 0 can match only at the very beginning, which makes this a "starts
    // with" check.
    EXPECT_EQ(r.out.rfind("Survey written to " + out + ": ", 0), 0u) << r.out;

    auto corners = std::get<std::vector<TLatLon>>(ParsePolygonText(kField));
    // No angle is set here, so the comparison holds only while the default in the options means
    // the same as --angle=auto. If either call yields its other alternative, std::get throws and
    // the test fails.
    const TSurveyPattern pattern = std::get<TSurveyPattern>(MakeSurvey(
        corners,
        {.spacing_m = 40, .altitude_m = 70, .margin_m = 15, .start = TSurveyStart::kSouthEast}));
    std::vector<TMissionItem> expected = SurveyMissionLines(pattern, 70);
    // The end marker is not part of SurveyMissionLines but does count as a mission line, so it
    // must be added before both the comparison and the count in the message below.
    expected.push_back(mission::EndMarker());
    auto loaded = LoadMissionFile(out);
    ASSERT_TRUE(std::holds_alternative<TMissionFileContents>(loaded));
    EXPECT_EQ(std::get<TMissionFileContents>(loaded).lines, expected);
    EXPECT_NE(r.out.find(std::to_string(expected.size()) + " mission lines"), std::string::npos);
}

TEST(SkyconsoleCliSurvey, RefusesWhatDoesNotFitOrCannotBeFlown) {
    test::TempFolder dir;
    const std::string out = dir.File("refused.mission");
    // Each row holds only the options; the loop puts the command and output path in front. At 6 m
    // the first row would need 100 x 2 = 200 lines, one more than the 199 free, hence the
    // suggested 7 m. In the second row edges 1 and 3 are the two diagonals of a small square.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"--spacing", "3", "--angle", "0", "--alt", "50", "--polygon", kField},
         kBoardDiffers,
         // 594.5 m across, lines at most 99.5 % of the spacing apart: 200 lines
         // of 2 points; 6 m would need 100 lines, 7 m needs 86.
         "skyconsole-cli: The pattern needs 400 mission lines; 199 are free of the 200. A "
         "spacing of 7 m fits (172 lines). Nothing was written.\n"},
        {{"--polygon", "47,8;47.001,8.001;47,8.001;47.001,8", "--spacing", "10", "--angle", "0",
          "--alt", "50"},
         kBadCommand,
         "skyconsole-cli: Edges 1 and 3 of the survey area cross; move a corner so that no edges "
         "cross.\n"},
        {{"--polygon", "85.1,8;85.1,8.01;85.11,8", "--spacing", "10", "--angle", "0", "--alt",
          "50"},
         kBadCommand,
         "skyconsole-cli: Corner 1 lies beyond 85 degrees of latitude; survey areas that near a "
         "pole cannot be planned.\n"},
        {{"--polygon", "47,8;47.001", "--spacing", "10", "--angle", "0", "--alt", "50"},
         kBadCommand,
         "skyconsole-cli: --polygon: corner 2 \"47.001\" is not LAT,LON in decimal degrees\n"},
        {{"--polygon", kField, "--spacing", "10", "--angle", "north", "--alt", "50"},
         kBadCommand,
         "skyconsole-cli: --angle needs degrees or auto, not \"north\"\n"},
        {{"--polygon", kField, "--spacing", "10", "--alt", "50"},
         kBadCommand,
         "skyconsole-cli: mission survey needs --angle\n"},
        {{"--polygon", kField, "--spacing", "10", "--angle", "0", "--alt", "50", "--port", "p"},
         kBadCommand,
         "skyconsole-cli: unknown option --port for mission survey\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"mission", "survey", out};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = RunCli(args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        // The rows share one output path, so a file written by one row would fail the later rows
        // too.
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    // Help is answered without an output file or options, and on standard output with the status
    // of success.
    const Result help = RunCli({"mission", "survey", "--help"});
    EXPECT_EQ(help.status, kDone);
    EXPECT_EQ(help.out, CliUsage());
}

}  // namespace
}  // namespace sky::cli
