// The built tracecaster-cli run as a user runs it, in a temp folder.
#include "tracecaster/cli_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <stdexcept>

#include "base/suite_version.h"
#include "tests/tracecaster/test_files.h"
#include "tracecaster/cli_options.h"
#include "tracecaster/run_guarded.h"

namespace sky::trace {
namespace {

using test_files::Bytes;
using test_files::Names;
using test_files::RunCli;
using test_files::Text;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

const std::filesystem::path kFixture = std::filesystem::path(TEST_FIXTURES) / "flight.qlog";

TEST(TracecasterCli, HelpAndVersionOnStandardOutputMistakesOnStandardError) {
    struct Case {
        const char* args;
        int status;
        std::string out, err;
    };
    const std::string usage(kCliUsage);
    // Help wins over the options before it. A mistake prints its reason and then the usage, all on
    // standard error, so standard output stays empty for a script that reads it.
    const Case cases[] = {
        {"--help", 0, usage, ""},
        {"--att --help", 0, usage, ""},
        {"--version", 0, std::string("tracecaster-cli ") + kSuiteVersion + "\n", ""},
        {"--bogus x.qlog", 2, "", "unknown option: --bogus\n" + usage},
        {"--rate", 2, "", "--rate needs a value\n" + usage},
        {"a.qlog b.qlog", 2, "", "only one log can be converted at a time\n" + usage},
    };
    TempFolder dir;
    for (const Case& c : cases) {
        EXPECT_EQ(RunCli(dir, c.args), c.status) << c.args;
        EXPECT_EQ(Text(dir / "out.txt"), c.out) << c.args;
        EXPECT_EQ(Text(dir / "err.txt"), c.err) << c.args;
    }
    EXPECT_NE(usage.find("--salvage"), std::string::npos);
    EXPECT_NE(usage.find("3  the log is damaged"), std::string::npos);
}

TEST(TracecasterCli, AnOutputThatIsTheLogIsRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* log;   // a copy of the fixture
        const char* link;  // a hard link to it, or null
        const char* args;
        const char* output;
    };
    // Comparing names as text would not do: "x.csv" and "./x.csv" are one file, and a hard link
    // gives the log a wholly different name. The message shows the output name as built from
    // --out, hence "./x.csv" in the fourth case.
    const Case cases[] = {
        {"flight.log", nullptr, "--log --out flight flight.log", "flight.log"},
        {"x.csv", nullptr, "--out x x.csv", "x.csv"},
        {"x.csv", nullptr, "--out x ./x.csv", "x.csv"},
        {"x.csv", nullptr, "--out ./x x.csv", "./x.csv"},
        {"a.qlog", "b.csv", "--out b a.qlog", "b.csv"},
        {"a.qlog", "b.kml", "--kml --out b --salvage a.qlog", "b.kml"},
    };
    const Bytes original = ReadFile(kFixture);
    for (const Case& c : cases) {
        TempFolder dir;
        WriteFile(dir / c.log, original);
        if (c.link != nullptr) std::filesystem::create_hard_link(dir / c.log, dir / c.link);
        // Taken after the link is made. The later comparison relies on Names leaving out out.txt
        // and err.txt, which the run puts in the same folder.
        const std::vector<std::string> before = Names(dir);
        EXPECT_EQ(RunCli(dir, c.args), kExitFailed) << c.args;
        EXPECT_EQ(Text(dir / "err.txt"), std::string("Refused: the output \"") + c.output +
                                             "\" is the log itself; choose another output name\n")
            << c.args;
        EXPECT_EQ(Text(dir / "out.txt"), "") << c.args;
        // Opening the output for writing would have emptied the log, through the hard link as
        // well.
        EXPECT_EQ(ReadFile(dir / c.log), original) << c.args;
        EXPECT_EQ(Names(dir), before) << c.args;
    }
}

// The outputs are written all or none: the .csv could be replaced, but the folder in the way of
// the .kml must stop that too.
TEST(TracecasterCli, AFolderNamedLikeAnOutputLeavesTheOtherOutputsAlone) {
    TempFolder dir;
    WriteFile(dir / "b.csv", {'O', 'L', 'D', '\n'});
    std::filesystem::create_directory(dir / "b.kml");
    const std::vector<std::string> before = Names(dir);
    EXPECT_EQ(RunCli(dir, "--kml --out b '" + kFixture.string() + "'"), kExitFailed);
    EXPECT_EQ(Text(dir / "err.txt"),
              "Cannot write the output files; no file was changed\nCannot write file \"b.kml\": "
              "it is a folder\n");
    EXPECT_EQ(Text(dir / "b.csv"), "OLD\n");
    // The same names as before also mean that no temporary file is left behind.
    EXPECT_EQ(Names(dir), before);
}

TEST(TracecasterCli, DamageIsReportedWithItsOffsetsAndADistinctStatus) {
    constexpr size_t R = test_files::kAttitudeRecordSize;
    struct Case {
        const char* name;
        // A plain function pointer is enough, as the lambdas capture nothing; R is a constant and
        // needs no capture.
        void (*damage)(Bytes&);  // applied to a log of 12 attitude records
        const char* options;
        int status;
        std::string out, err;
        // A whole log of 12 records gives 12 lines, the header and 11 rows, as the last record
        // gets no row.
        size_t lines;  // in the .csv, the header included
    };
    // The damage starts at record 4, counted from 0. With records of 15 bytes that is byte 60 of
    // 180, which leaves 120. A bad marker, a bad length and random bytes all stop the reading
    // there, so they share this text.
    const std::string stopped =
        "Damaged log: 4 records converted\nreadable part ends at byte 60; 120 bytes follow\n";
    // With --salvage the reading resumes at byte 75 after the one bad record, and 10 rows result.
    // Damage at byte 150 leaves just one whole record behind it, and there salvage does not
    // resume: the report is that of a plain stop.
    const Case cases[] = {
        {"whole log", [](Bytes&) {}, "", kExitConverted, "Finished\n", "", 12},
        {"whole log, salvage", [](Bytes&) {}, "--salvage", kExitConverted, "Finished\n", "", 12},
        {"marker flipped", [](Bytes& l) { l[4 * R] ^= 0x01; }, "", kExitDamaged, "", stopped, 5},
        {"length 0xFFFF", [](Bytes& l) { l[4 * R + 1] = l[4 * R + 2] = 0xFF; }, "", kExitDamaged,
         "", stopped, 5},
        {"random bytes",
         [](Bytes& l) {
             // The cast keeps the low byte: 0xA7, then 0x4E from 0x14E, and so on. The first byte
             // is thus not the marker 0x55.
             for (size_t i = 0; i < 9; ++i) l[4 * R + i] = static_cast<uint8_t>(0xA7 * (i + 1));
         },
         "", kExitDamaged, "", stopped, 5},
        {"marker flipped, salvage", [](Bytes& l) { l[4 * R] ^= 0x01; }, "--salvage", kExitDamaged,
         "",
         "Damaged log: 10 records converted around 1 damaged part\ndamaged part at byte 60: 15 "
         "bytes skipped\n",
         11},
        {"too near the end to salvage", [](Bytes& l) { l[10 * R] = 0; }, "--salvage", kExitDamaged,
         "", "Damaged log: 10 records converted\nreadable part ends at byte 150; 30 bytes follow\n",
         11},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        Bytes log = test_files::AttitudeLog(12);
        c.damage(log);
        WriteFile(dir / "d.qlog", log);
        EXPECT_EQ(RunCli(dir, std::string(c.options) + " d.qlog"), c.status) << c.name;
        EXPECT_EQ(Text(dir / "out.txt"), c.out) << c.name;
        EXPECT_EQ(Text(dir / "err.txt"), c.err) << c.name;
        const std::string csv = Text(dir / "d.qlog.csv");
        EXPECT_EQ(static_cast<size_t>(std::count(csv.begin(), csv.end(), '\n')), c.lines) << c.name;
    }
}

TEST(TracecasterCli, SalvageSkipsADamagedRecordInTheMiddleOfTheFixture) {
    // Record 4 of the fixture (bytes 98 to 148) holds "Hello\r\n"; its marker
    // is lost. Records 5 and 8 hold "OK>" and "bye\n".
    TempFolder dir;
    Bytes log = ReadFile(kFixture);
    // Stops the test if the fixture's layout changes, before the wrong byte is damaged.
    ASSERT_EQ(log[98], 0x55);
    log[98] = 0x00;
    WriteFile(dir / "f.qlog", log);

    EXPECT_EQ(RunCli(dir, "--log f.qlog"), kExitDamaged);
    EXPECT_EQ(
        Text(dir / "err.txt"),
        "Damaged log: 4 records converted\nreadable part ends at byte 98; 197 bytes follow\n");
    // The four records before the damage hold no terminal text, so the .log stays empty.
    EXPECT_EQ(Text(dir / "f.qlog.log"), "");

    // Run in the same folder, so it replaces the outputs of the first run. Record 4 takes 51
    // bytes, and reading resumes at byte 149.
    EXPECT_EQ(RunCli(dir, "--log --salvage f.qlog"), kExitDamaged);
    EXPECT_EQ(Text(dir / "err.txt"),
              "Damaged log: 8 records converted around 1 damaged part\ndamaged part at byte 98: 51 "
              "bytes skipped\n");
    EXPECT_EQ(Text(dir / "f.qlog.log"), "OK>bye\n");
    const std::string csv = Text(dir / "f.qlog.csv");
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + 8);
}

TEST(TracecasterCli, AFifoIsRefusedWithoutWaiting) {
    TempFolder dir;
    // Opening a FIFO for reading normally waits until a writer appears, so a program that just
    // opened its input would hang here.
    test_files::FifoGuard fifo(dir / "pipe.qlog");
    ASSERT_TRUE(fifo.made());
    EXPECT_EQ(RunCli(dir, "pipe.qlog"), kExitFailed);
    // Must be false: true would mean the program was found waiting on the FIFO.
    EXPECT_FALSE(fifo.Release()) << "tracecaster-cli blocked on the FIFO";
    EXPECT_EQ(Text(dir / "err.txt"), "Invalid file\n");
    // Not a regular file either, and reading it would never reach an end.
    EXPECT_EQ(RunCli(dir, "/dev/zero"), kExitFailed);
    EXPECT_EQ(Text(dir / "err.txt"), "Invalid file\n");
}

// A file in which no record can be read, not even past damage, is not a log:
// nothing is written and the run fails. A log whose start is damaged but
// whose records follow stays a damaged log.
TEST(TracecasterCli, AFileWithoutARecordIsNotALog) {
    Bytes picture = {'G', 'I', 'F', '8', '9', 'a'};
    // Two bytes of 0x55 read as a length give 21845, far more than the 2000 bytes here.
    picture.resize(2000, 0x55);  // markers, but every length runs past the end
    const std::pair<const char*, Bytes> files[] = {
        {"zeros", Bytes(4096, 0)},
        {"picture", picture},
        {"cut short", {0x55, 0x01, 0x00, 0xCB, 0x02}},
    };
    for (const auto& [name, bytes] : files) {
        // Salvage that finds no record is the same failure, not a damaged log.
        for (const char* args : {"--kml --log", "--salvage --gps --pow"}) {
            TempFolder dir;
            WriteFile(dir / "f.qlog", bytes);
            EXPECT_EQ(RunCli(dir, std::string(args) + " f.qlog"), kExitFailed) << name << args;
            EXPECT_EQ(Text(dir / "err.txt"), "Not a log: no readable record\n") << name << args;
            EXPECT_EQ(Names(dir), std::vector<std::string>{"f.qlog"}) << name << args;
        }
    }
    TempFolder dir;
    // 100 zero bytes and 6 records of 15 make the 190 bytes reported below.
    Bytes damaged_start(100, 0);
    const Bytes log = test_files::AttitudeLog(6);
    damaged_start.insert(damaged_start.end(), log.begin(), log.end());
    WriteFile(dir / "f.qlog", damaged_start);
    // Even without --salvage the records further on are noticed: none is converted, but the status
    // says damaged rather than failed.
    EXPECT_EQ(RunCli(dir, "f.qlog"), kExitDamaged);
    EXPECT_EQ(Text(dir / "err.txt"),
              "Damaged log: 0 records converted\nreadable part ends at byte 0; 190 bytes follow\n");
    EXPECT_EQ(RunCli(dir, "--salvage f.qlog"), kExitDamaged);
    const std::string csv = Text(dir / "f.qlog.csv");
    // The header and 5 rows from 6 records, the last again without one.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + 5);
}

TEST(TracecasterCli, ExitStatusFollowsTheResult) {
    // Sets just the two fields the exit status is expected to depend on.
    auto status = [](ConvertStatus s, bool damaged) {
        ConvertResult r;
        r.status = s;
        r.map.damaged = damaged;
        return CliExitStatus(r);
    };
    EXPECT_EQ(status(ConvertStatus::finished, false), kExitConverted);
    // A salvaged log counts as finished, yet the damage must still show in the status.
    EXPECT_EQ(status(ConvertStatus::finished, true), kExitDamaged);
    EXPECT_EQ(status(ConvertStatus::corrupt, false), kExitDamaged);
    for (ConvertStatus s :
         {ConvertStatus::no_file, ConvertStatus::invalid_file, ConvertStatus::not_a_log,
          ConvertStatus::write_failed, ConvertStatus::same_file}) {
        EXPECT_EQ(status(s, false), kExitFailed) << ConvertStatusText(s);
    }
}

TEST(RunGuarded, WhateverIsThrownBecomesAMessage) {
    struct Case {
        const char* name;
        void (*body)();
        bool returned;
        const char* message;  // null: nothing reported
    };
    // The text after the colon comes from what(). The int has none, so its message ends without a
    // reason. The wording for std::bad_alloc is the standard library's own, here that of libstdc++
    // and libc++.
    const Case cases[] = {
        {"returns", [] {}, true, nullptr},
        {"std::exception", [] { throw std::runtime_error("disk on fire"); }, false,
         "Unexpected error: disk on fire"},
        {"out of memory", [] { throw std::bad_alloc(); }, false,
         "Unexpected error: std::bad_alloc"},
        {"not an exception", [] { throw 42; }, false, "Unexpected error"},
    };
    for (const Case& c : cases) {
        // A list rather than one string, so that a message reported twice fails as well.
        std::vector<std::string> reported;
        EXPECT_EQ(RunGuarded(c.body, [&](const std::string& m) { reported.push_back(m); }),
                  c.returned)
            << c.name;
        EXPECT_EQ(reported,
                  c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{})
            << c.name;
    }
}

}  // namespace
}  // namespace sky::trace
