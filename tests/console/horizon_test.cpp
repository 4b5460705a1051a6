#include "console/horizon.h"

#include <QComboBox>
#include <QDir>
#include <numbers>

#include "console/link_supervisor.h"
#include "console_fixture.h"
#include "tests/support/source_dir.h"

namespace sky::console {
namespace {

QString ImageFolder() { return QString::fromStdString((sky::test::SourceDir() / "img").string()); }

TEST(Horizon, RollTurnsByWholeDegrees) {
    const std::pair<int16_t, int> cases[] = {{455, 45}, {-5, 0}, {9, 0}, {-455, -45}, {1800, 180}};
    for (auto [roll, degrees] : cases) EXPECT_EQ(HorizonRollDegrees(roll), degrees) << roll;
    QTransform t = HorizonTransform(455);
    const float a = 45.0f * 2.0f * std::numbers::pi_v<float> / 360.0f;
    EXPECT_FLOAT_EQ(t.m11(), std::cos(a));
    EXPECT_FLOAT_EQ(t.m12(), -std::sin(a));
    EXPECT_FLOAT_EQ(t.m21(), std::sin(a));
    EXPECT_EQ(t.dx(), 125);
    EXPECT_EQ(t.dy(), 125);
    EXPECT_TRUE(HorizonTransform(-5).isTranslating());
}

TEST(Horizon, PitchMovesTheStrip) {
    const std::pair<int16_t, int> cases[] = {{0, -500}, {100, -460}, {-100, -539},
                                             {1, -499}, {-1, -500},  {200, -421}};
    for (auto [pitch, offset] : cases) EXPECT_EQ(HorizonStripOffset(pitch), offset) << pitch;
}

bool IsSky(QRgb c) { return qBlue(c) > qRed(c) + 40; }
bool IsGround(QRgb c) { return qRed(c) > qBlue(c) + 40; }

TEST(Horizon, CanvasShowsSkyAboveAndTurnsWithRoll) {
    THorizon horizon;
    ASSERT_TRUE(horizon.Load(ImageFolder()).isEmpty());
    horizon.DrawAttitude(0, 0);
    EXPECT_TRUE(IsSky(horizon.canvas().pixel(125, 60)));
    EXPECT_TRUE(IsGround(horizon.canvas().pixel(125, 190)));
    // Banked 90 degrees right: the sky is on the left.
    horizon.DrawAttitude(900, 0);
    EXPECT_TRUE(IsSky(horizon.canvas().pixel(60, 125)));
    EXPECT_TRUE(IsGround(horizon.canvas().pixel(190, 125)));
    // Nose 20 degrees down: ground fills the centre's upper neighbourhood.
    horizon.DrawAttitude(0, -200);
    EXPECT_TRUE(IsGround(horizon.canvas().pixel(125, 100)));

    // The face's window lets the canvas through; its bezel covers the corners.
    horizon.Compose();
    EXPECT_EQ(horizon.instrument().size(), QSize(300, 300));
    EXPECT_EQ(horizon.instrument().pixel(120, 120), horizon.canvas().pixel(95, 95));
    EXPECT_NE(horizon.instrument().pixel(5, 5), horizon.canvas().pixel(0, 0));
}

TEST_F(ConsoleTest, MissingImageIsNamedAndTheWindowCarriesOn) {
    EXPECT_FALSE(form.LoadHorizonImages(QDir::temp().filePath("no-such-folder")));
    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_TRUE(dialogs.errors[0].contains("AH_top.bmp")) << dialogs.errors[0].toStdString();
    EXPECT_FALSE(form.horizon().available());
    Receive(32, {0x01, 0xC7, 0, 0, 0, 0, 0, 0});
    form.Timer2Timer();
    form.LoadSettings(settings);  // the rest of start-up still runs
    EXPECT_EQ(Find<QComboBox>("IMUrate")->currentIndex(), 3);
}

TEST_F(ConsoleTest, TimerTwoStepsTheRecorderAndCountsTheGuardDown) {
    int steps = 0;
    TLink link2;
    LinkSupervisor supervisor(link2);
    TForm1 hooked(link2, codes, nullptr,
                  {nullptr, [&] { ++steps; }, [&] { supervisor.TenthTick(); }, nullptr}, &dialogs);
    link2.flags.ConfigEchoGuard = 2;
    for (int i = 0; i < 3; ++i) hooked.Timer2Timer();
    EXPECT_EQ(link2.flags.ConfigEchoGuard, 0);
    EXPECT_EQ(steps, 3);
}

}  // namespace
}  // namespace sky::console
