/*
 * Drives the plot window as a user would: it loads a log through the converter form, opens the
 * plot, shows columns, moves the mouse and saves the picture. Functions that return fixed paths
 * take the place of the file dialogs, so nothing waits for a person. Results are read from the
 * visible widgets and from the canvas's view, whose start and end are in seconds.
 */
#include "tracecaster/plot_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "tests/tracecaster/test_files.h"
#include "tracecaster/converter_window.h"
#include "tracecaster/log_columns.h"

namespace sky::trace {
namespace {

const std::filesystem::path kFixtures{TEST_FIXTURES};

class PlotWindowTest : public ::testing::Test {
protected:
    PlotWindowTest()
        : form(nullptr, [](QWidget*) {
              return QString::fromStdString((kFixtures / "flight.qlog").string());
          }) {}

    // The order of clicks matters: the first button loads the log, and the plot button is disabled
    // until that has happened. The fixed window size gives the mouse tests a known area to work
    // in.
    PlotWindow& OpenPlot() {
        form.BitBtn1->click();
        form.BitBtn4->click();
        PlotWindow* window = form.plot_window();
        EXPECT_NE(window, nullptr);
        window->resize(1000, 500);
        return *window;
    }

    testing::TempFolder dir;
    TForm1 form;
};

TEST_F(PlotWindowTest, ColumnsAreListedInTheFilterGroups) {
    // Must be checked before OpenPlot, which loads the log.
    EXPECT_FALSE(form.BitBtn4->isEnabled());  // nothing loaded yet
    PlotWindow& plot = OpenPlot();
    EXPECT_EQ(form.Label3->text(), "Plotted");
    const QStringList groups = {"Attitude", "RC input",    "Servo out", "Navigation",
                                "GPS",      "RAW sensors", "Power",     "Debug"};
    ASSERT_EQ(plot.ColumnList->topLevelItemCount(), groups.size());
    int columns = 0;
    for (int g = 0; g < groups.size(); ++g) {
        EXPECT_EQ(plot.ColumnList->topLevelItem(g)->text(0), groups[g]);
        columns += plot.ColumnList->topLevelItem(g)->childCount();
    }
    EXPECT_EQ(static_cast<size_t>(columns), Columns().size());
    // Group 6, counted from 0, is "Power".
    EXPECT_EQ(plot.ColumnList->topLevelItem(6)->child(0)->text(0), "Vbat1");
}

// The time axis spans the flight before any column is chosen, and choosing
// columns keeps a zoomed span.
TEST(PlotCanvasTest, TheTimeAxisSpansTheFlightBeforeAnyColumnIsChosen) {
    PlotCanvas canvas;
    canvas.resize(1000, 500);
    canvas.SetFlight(36000);  // an hour
    EXPECT_EQ(canvas.view().start, 0);
    // Records are 0.1 s apart and the first is at 0, so the last of 36000 is at 3599.9 and not
    // 3600.
    EXPECT_DOUBLE_EQ(canvas.view().end, 3599.9);
    canvas.SetView({600, 1200, std::nullopt});
    canvas.SetSeries({PlotSeries{0, LargeArray<double>(36000, 1.0)}});
    EXPECT_EQ(canvas.view().start, 600);
    EXPECT_EQ(canvas.view().end, 1200);
}

TEST_F(PlotWindowTest, CursorReadsEveryShownValueAndTheMouseZoomsAndPans) {
    PlotWindow& plot = OpenPlot();
    plot.ShowColumn("roll", true);
    plot.ShowColumn("Vbat1", true);
    plot.ShowColumn("lat", true);
    // Shown and hidden again, so that only two series may remain and the status text must not
    // mention lat.
    plot.ShowColumn("lat", false);
    ASSERT_EQ(plot.Canvas->series().size(), 2u);
    const PlotView whole = plot.Canvas->view();
    EXPECT_EQ(whole.start, 0);
    EXPECT_EQ(whole.end, 1);  // 0.8 s of flight: the shortest span

    // The cursor at 0.5 s reads record 5 of both series.
    const QRect area = plot.Canvas->Area();
    // XAt gives a fractional position and the mouse needs a whole pixel, hence the rounding.
    const int x = static_cast<int>(std::lround(XAt(area, whole, 0.5)));
    QTest::mouseMove(plot.Canvas, QPoint(x, area.center().y()));
    EXPECT_EQ(plot.Status->text(), "0:00:00.5   roll = 12.3   Vbat1 = 12.6");

    plot.Canvas->Zoom(0.5, XAt(area, whole, 0.5));  // the time under the mouse stays
    // The same x is turned back into a time under the new view, which shows that zooming keeps the
    // point under the mouse in place.
    EXPECT_NEAR(TimeAt(area, plot.Canvas->view(), XAt(area, whole, 0.5)), 0.5, 1e-9);
    // Moving by the full width would leave the flight behind; the view may end at most 0.05 s past
    // the whole span's end at 1, with 1e-9 for rounding.
    plot.Canvas->Pan(area.width());  // stops at the end of the flight
    EXPECT_LE(plot.Canvas->view().end, 1.05 + 1e-9);
    // A double click brings back the whole span, whatever zoom and pan have done.
    QTest::mouseDClick(plot.Canvas, Qt::LeftButton, {}, area.center());
    EXPECT_EQ(plot.Canvas->view().start, whole.start);
    EXPECT_EQ(plot.Canvas->view().end, whole.end);
}

TEST_F(PlotWindowTest, SavePlotAsPngWritesWhatIsShown) {
    const std::filesystem::path png = dir / "shown.png";
    form.BitBtn1->click();
    form.BitBtn4->click();
    // The lambda holds a reference to png, so png must outlive the window.
    PlotWindow plot(ReadFlightValues(kFixtures / "flight.qlog", false), "flight", nullptr,
                    [&png](QWidget*) { return QString::fromStdString(png.string()); });
    plot.resize(900, 450);
    plot.ShowColumn("alt", true);
    plot.SaveButton->click();
    EXPECT_EQ(plot.Status->text(), QString::fromStdString("Saved " + png.string()));
    const QImage image(QString::fromStdString(png.string()));
    // The picture has the size of the canvas, not the 900 x 450 of the window around it.
    EXPECT_EQ(image.size(), plot.Canvas->size());
    // One name in the folder also shows that saving left no temporary file.
    EXPECT_EQ(test_files::Names(dir), std::vector<std::string>{"shown.png"});
}

}  // namespace
}  // namespace sky::trace
