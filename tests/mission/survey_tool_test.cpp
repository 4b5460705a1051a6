// The survey area on the mission window's map, driven with the mouse as a
// user does: corners clicked and dragged, a right click to end, the dialog's
// preview and fit, Insert into the mission, and the verified write of the
// result to the in-process simulated board ("SIM").
#include "mission/survey_tool.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "boardsim/sim_port.h"
#include "mission/mission_form.h"
#include "tests/mission/map_tiles_fixture.h"
#include "tests/mission/mission_form_driver.h"
#include "tests/support/memory_settings.h"

namespace sky::console {
namespace {

using test::MemorySettings;

class SurveyToolTest : public ::testing::Test, protected test::MissionFormDriver {
protected:
    SurveyToolTest() {
        TMissionDialogs dialogs;
        dialogs.confirm_low_altitude = [this] {
            ++low_altitude_questions;
            return true;
        };
        dialogs.show_error = [this](const QString& t) { errors << t; };
        dialogs.show_message = [this](const QString& t) { errors << t; };
        form = std::make_unique<TForm2>(
            link, settings, map_tiles.Tiles(), [](const QString&) { return nullptr; },
            [] { return QStringList(); }, dialogs, [] { return TUtcTime{2012, 3, 5, 12, 3, 4}; },
            [this] { return now; });
        form->timer().stop();
        form->map().view().SetCentre({47.3769, 8.5417});
        form->map().view().SetZoom(16);
        form->map().RedrawMap();
        area = Find<QWidget>("Image1");
    }
    TForm2& Form() override { return *form; }
    TSurveyTool& tool() { return form->survey(); }

    void Press(int x, int y) {
        Mouse(QEvent::MouseButtonPress, x, y, Qt::LeftButton, Qt::LeftButton);
    }
    void MoveHeld(int x, int y) { Mouse(QEvent::MouseMove, x, y, Qt::NoButton, Qt::LeftButton); }
    void Release(int x, int y) {
        Mouse(QEvent::MouseButtonRelease, x, y, Qt::LeftButton, Qt::NoButton);
    }
    void Click(int x, int y) {
        Press(x, y);
        Release(x, y);
    }
    void RightClick(int x, int y) {
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(x, y),
                            area->mapToGlobal(QPoint(x, y)));
        QApplication::sendEvent(area, &e);
    }
    void Mouse(QEvent::Type type, int x, int y, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(x, y), area->mapToGlobal(QPointF(x, y)), button, held,
                      Qt::NoModifier);
        QApplication::sendEvent(area, &e);
    }
    // An arch: its legs split the east-west lines into two pieces each.
    void DrawArch() {
        tool().action()->trigger();
        for (auto [x, y] : {std::pair{100, 100},
                            {400, 100},
                            {400, 400},
                            {300, 400},
                            {300, 200},
                            {200, 200},
                            {200, 400},
                            {100, 400}}) {
            Click(x, y);
        }
    }
    void OpenSim(const std::string& faults) {
        port = MakeSimPort(faults);
        QString error;
        ASSERT_TRUE(port->Open(&error)) << error.toStdString();
        link.builder.SetPort(port.get());
        link.flags.connected = true;
        QObject::connect(port.get(), &LinkPort::RxChar, [this] {
            uint8_t chunk[250];
            for (int64_t n; (n = port->Read(chunk, sizeof chunk)) > 0;) {
                link.Feed(std::span<const uint8_t>(chunk, static_cast<size_t>(n)));
            }
        });
        events.form = form.get();
        link.SetEvents(&events);
    }
    void TickUntilIdle() {
        for (int i = 0; i < 5000; ++i) {
            now += 300;
            form->Timer1Timer();
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            if (Find<QPushButton>("Button9")->isEnabled()) return;
        }
        ADD_FAILURE() << "the transfer never ended";
    }

    struct ToWindow : LinkEvents {
        TForm2* form = nullptr;
        void OnMissionItem(Payload item) override { form->OnMissionItem(item); }
    } events;
    TLink link;
    std::unique_ptr<LinkPort> port;
    MemorySettings settings;
    test::MapTilesFixture map_tiles;
    std::unique_ptr<TForm2> form;
    QWidget* area = nullptr;
    uint64_t now = 0;
    int low_altitude_questions = 0;
    QStringList errors;
};

// The concave survey drawn on the map previews, inserts, and is written to
// the board and verified.
TEST_F(SurveyToolTest, ConcaveAreaDrawnOnTheMapIsInsertedAndWrittenVerified) {
    EXPECT_EQ(form->map().map_menu().actions().first()->text(), "Survey area\u2026");
    DrawArch();
    EXPECT_EQ(tool().drawing().corners().size(), 8u);
    EXPECT_EQ(tool().action()->text(), "Cancel survey area");
    EXPECT_EQ(tool().dialog(), nullptr);
    RightClick(250, 300);
    ASSERT_NE(tool().dialog(), nullptr);
    EXPECT_EQ(tool().drawing().stage(), TSurveyDrawing::Stage::kEditing);
    ASSERT_TRUE(tool().preview().has_value());
    EXPECT_EQ(tool().preview()->cell_count, 3u);  // the top and the two legs
    EXPECT_TRUE(tool().dialog()->SummaryText().contains(" km/h"))
        << tool().dialog()->SummaryText().toStdString();
    EXPECT_TRUE(tool().dialog()->CanInsert());

    // Too narrow for the 200 lines: Insert waits until the offered spacing is taken.
    tool().dialog()->SetSpacing(2);
    EXPECT_FALSE(tool().dialog()->CanInsert());
    EXPECT_TRUE(tool().dialog()->FitText().startsWith("The pattern needs "))
        << tool().dialog()->FitText().toStdString();
    EXPECT_TRUE(tool().dialog()->FitText().contains("A spacing of "));
    tool().dialog()->UseOfferedSpacing();
    EXPECT_TRUE(tool().dialog()->CanInsert());
    tool().dialog()->SetSpacing(40);
    const size_t points = tool().preview()->points.size();
    const auto expected =
        SurveyMissionLines(*tool().preview(), tool().dialog()->Options().altitude_m);

    tool().dialog()->accept();
    EXPECT_EQ(tool().dialog(), nullptr);
    EXPECT_FALSE(tool().drawing().Active());
    EXPECT_EQ(tool().action()->text(), "Survey area\u2026");
    ASSERT_EQ(form->mission().count, points + 1);
    const std::vector<TMissionItem> lines(form->mission().Lines().begin(),
                                          form->mission().Lines().end() - 1);
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(ListTexts()[0].startsWith("1. goto navpoint ")) << ListTexts()[0].toStdString();

    OpenSim("--drop-every 5");
    form->Button8Click();
    TickUntilIdle();
    EXPECT_EQ(low_altitude_questions, 0);
    EXPECT_EQ(Find<QLabel>("TransferStatus")->text(),
              QString("Mission written and verified: %1 lines").arg(points + 1));
    EXPECT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();
}

// A press on a corner drags it (the map stays put); a press elsewhere pans
// and adds nothing; fewer than three corners end in nothing.
TEST_F(SurveyToolTest, CornersAreDraggedAndTooFewCornersCancel) {
    tool().action()->trigger();
    Click(100, 100);
    Click(300, 100);
    Click(200, 300);
    const TLatLon before = tool().drawing().corners()[1];
    const TPixel centre = form->map().view().centre_pixel();
    Press(301, 101);
    MoveHeld(320, 140);
    Release(320, 140);
    form->map().RedrawMap();
    EXPECT_EQ(form->map().view().centre_pixel(), centre);
    const TLatLon after = tool().drawing().corners()[1];
    EXPECT_EQ(SurveyViewPoint(form->map().view(), after), (TPixel{320, 140}));
    EXPECT_NE(after, before);
    // A drag on the empty map pans it and adds no corner.
    Press(400, 400);
    MoveHeld(380, 380);
    MoveHeld(360, 360);
    Release(360, 360);
    EXPECT_EQ(tool().drawing().corners().size(), 3u);
    form->map().RedrawMap();
    EXPECT_EQ(form->map().view().centre_pixel(), (TPixel{centre.x + 40, centre.y + 40}));

    tool().action()->trigger();  // "Cancel survey area"
    EXPECT_FALSE(tool().drawing().Active());
    tool().action()->trigger();
    Click(100, 100);
    Click(200, 100);
    RightClick(150, 150);
    EXPECT_FALSE(tool().drawing().Active());
    EXPECT_EQ(tool().dialog(), nullptr);
    EXPECT_EQ(form->mission().count, 1);
}

// Crossing edges are refused in the dialog, which keeps Insert disabled
// until a corner is dragged so that they no longer cross.
TEST_F(SurveyToolTest, CrossingEdgesAreRefusedUntilACornerMoves) {
    tool().action()->trigger();
    for (auto [x, y] : {std::pair{100, 100}, {300, 300}, {300, 100}, {100, 300}}) Click(x, y);
    RightClick(200, 200);
    ASSERT_NE(tool().dialog(), nullptr);
    EXPECT_FALSE(tool().preview().has_value());
    EXPECT_FALSE(tool().dialog()->CanInsert());
    EXPECT_EQ(tool().dialog()->FitText(),
              "Edges 1 and 3 of the survey area cross; move a corner so that no edges cross.");
    // The fourth corner dragged above the first edge: the edges no longer cross.
    Press(100, 300);
    MoveHeld(150, 200);
    MoveHeld(200, 50);
    Release(200, 50);
    EXPECT_TRUE(tool().preview().has_value()) << tool().dialog()->FitText().toStdString();
    EXPECT_TRUE(tool().dialog()->CanInsert());
    tool().dialog()->reject();
    EXPECT_FALSE(tool().drawing().Active());
    EXPECT_EQ(form->mission().count, 1);
}

// The time estimate uses the board's target speed once it is known; the
// lines go in above the selected line.
TEST_F(SurveyToolTest, KnownCruiseSpeedAndInsertAboveTheSelectedLine) {
    form->SetCruiseSpeedSource([] { return std::optional<double>(54); });
    Choose(5, {});
    form->Button3Click();  // takeoff above the end marker
    form->ListBox1Click(1);
    tool().action()->trigger();
    for (auto [x, y] : {std::pair{100, 100}, {300, 100}, {300, 200}, {100, 200}}) Click(x, y);
    RightClick(200, 150);
    ASSERT_NE(tool().dialog(), nullptr);
    EXPECT_TRUE(tool().dialog()->SummaryText().endsWith(" at 54 km/h"))
        << tool().dialog()->SummaryText().toStdString();
    EXPECT_EQ(Find<QRadioButton>("survey_insert")->text(), "Insert above line 2");
    EXPECT_FALSE(Find<QSpinBox>("survey_speed")->isEnabled());
    const size_t points = tool().preview()->points.size();
    tool().dialog()->accept();
    ASSERT_EQ(form->mission().count, points + 2);
    EXPECT_EQ(form->mission().items[0].command, mission::kTakeoff);
    EXPECT_EQ(form->mission().items[1].command, mission::kGotoNavpoint);
    EXPECT_TRUE(mission::IsEndMarker(form->mission().items[points + 1].command));
    EXPECT_EQ(form->mission().selected, 1);
}

// The dialog fits a 1280 x 720 screen (also what a 2560 x 1440 one at 200 %
// offers).
TEST_F(SurveyToolTest, DialogFitsASmallScreen) {
    DrawArch();
    RightClick(250, 300);
    ASSERT_NE(tool().dialog(), nullptr);
    const QSize size = tool().dialog()->sizeHint();
    EXPECT_LE(size.width(), 1280 - 512);  // beside the map, not over it
    EXPECT_LE(size.height(), 720 - 80);
}

}  // namespace
}  // namespace sky::console
