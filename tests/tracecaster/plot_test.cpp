/*
 * Runs the built command line program to plot a fixture log into a PNG, and judges it from outside
 * by exit status, printed text, the image and the files left behind. Each run gets a fresh folder
 * as its working directory, so the relative names in the options end up there and the folder
 * listing shows everything the run wrote. The accepted cases count pixels in each series' colour;
 * the refused ones must name the reason and leave the folder empty.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QSet>

#include "tests/tracecaster/test_files.h"
#include "tracecaster/cli_run.h"
#include "tracecaster/log_columns.h"
#include "tracecaster/plot_png.h"

namespace sky::trace {
namespace {

using test_files::Names;
using test_files::RunCli;
using test_files::Text;

const std::filesystem::path kFixture = std::filesystem::path(TEST_FIXTURES) / "flight.qlog";

// Pixels of each series' colour: every series drew its axis and its curve.
std::vector<int> ColourCounts(const QImage& image, size_t series) {
    std::vector<int> counts(series, 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Only the exact colour counts, so pixels blended at the edge of a line add nothing.
            for (size_t n = 0; n < series; ++n) counts[n] += pixel == SeriesColour(n).rgb();
        }
    }
    return counts;
}

TEST(PlotCli, ThePngHasTheRequestedSizeAndShowsEverySeries) {
    struct Case {
        std::string options;
        QSize size;
        size_t series;
    };
    const Case cases[] = {
        {"--plot roll,pitch,Vbat1,alt", {1600, 600}, 4},
        {"--plot baro_alt --size 900x400", {900, 400}, 1},
        {"--size 320x200 --plot lat,lon,sats", {320, 200}, 3},
    };
    for (const Case& c : cases) {
        testing::TempFolder dir;
        // The fixture path is put in single quotes because the arguments pass through a shell.
        ASSERT_EQ(RunCli(dir, c.options + " --png plot.png '" + kFixture.string() + "'"),
                  kExitConverted)
            << Text(dir / "err.txt");
        EXPECT_EQ(Text(dir / "out.txt"), "Plotted 9 records into plot.png\n");
        const QImage image(QString::fromStdString((dir / "plot.png").string()));
        // Stops here if the PNG could not be loaded, since a null image has no pixels to count.
        ASSERT_FALSE(image.isNull()) << c.options;
        EXPECT_EQ(image.size(), c.size) << c.options;
        for (int count : ColourCounts(image, c.series)) EXPECT_GT(count, 50) << c.options;
        EXPECT_EQ(Names(dir), std::vector<std::string>{"plot.png"});  // no temporary left
    }
}

TEST(PlotCli, RefusalsSayWhyAndWriteNothing) {
    struct Case {
        std::string args;
        int status;
        std::string error;  // the first line of standard error
    };
    const std::string log = " '" + kFixture.string() + "'";
    testing::TempFolder other;
    // This log lives in a folder of its own, because the run's folder must turn out empty.
    testing::WriteFile(other / "zeros.qlog", test_files::Bytes(4096, 0));
    const std::string zeros = " '" + (other / "zeros.qlog").string() + "'";
    // Mistakes in the options end with the usage status, trouble with the files with the failed
    // status. The comma after "roll," leaves an empty second name, which is refused like an
    // unknown one.
    const Case cases[] = {
        {"--plot roll,Alt --png p.png" + log, kExitUsage,
         "unknown column: \"Alt\"; the columns are " + ColumnNameList()},
        {"--plot roll, --png p.png" + log, kExitUsage,
         "unknown column: \"\"; the columns are " + ColumnNameList()},
        {"--plot roll" + log, kExitUsage, "--plot and --png go together"},
        {"--png p.png" + log, kExitUsage, "--plot and --png go together"},
        {"--plot roll --png p.png --size 1600" + log, kExitUsage,
         "bad size: 1600 (WxH, 100 to 10000 each)"},
        {"--plot roll --png p.png --size 50x50" + log, kExitUsage,
         "bad size: 50x50 (WxH, 100 to 10000 each)"},
        {"--plot roll --png p.png", kExitFailed, "No file"},
        {"--plot roll --png p.png missing.qlog", kExitFailed, "Invalid file"},
        {"--plot roll --png p.png" + zeros, kExitFailed, "Not a log: no readable record"},
        {"--plot roll --png '" + kFixture.string() + "'" + log, kExitFailed,
         "An output is the log itself: " + kFixture.string()},
    };
    // The last case names the log as its own output, so the fixture's bytes are compared before
    // and after.
    const std::string before = Text(kFixture);
    for (const Case& c : cases) {
        testing::TempFolder dir;
        EXPECT_EQ(RunCli(dir, c.args), c.status) << c.args;
        const std::string err = Text(dir / "err.txt");
        EXPECT_EQ(err.substr(0, err.find('\n')), c.error) << c.args;
        EXPECT_TRUE(Names(dir).empty()) << c.args;
    }
    EXPECT_EQ(Text(kFixture), before);
}

}  // namespace
}  // namespace sky::trace
