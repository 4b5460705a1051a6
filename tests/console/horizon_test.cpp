/*
 * Checks how roll and pitch, given in tenths of a degree, become a rotation and a strip offset,
 * and how these turn into pictures. DrawAttitude paints a 250 pixel canvas and Compose lays the
 * 300 pixel instrument face over it, so a test must call them in that order after Load. The
 * picture tests judge sky and ground by colour at chosen pixels. The last two tests go through the
 * main form: start-up without the images, and the work done by its Timer2 handler.
 */
#include "console/horizon.h"

#include <QComboBox>
#include <QDir>
#include <QtMath>
#include <numbers>

#include "console/link_supervisor.h"
#include "console_fixture.h"
#include "tests/support/source_dir.h"

namespace sky::console {
namespace {

// The tests read the real pictures from the source tree, so they need it at run time.
QString ImageFolder() { return QString::fromStdString((sky::test::SourceDir() / "img").string()); }

TEST(Horizon, RollTurnsByWholeDegrees) {
    // Tenths are cut toward zero, not rounded: 455 gives 45 and -5 gives 0.
    const std::pair<int16_t, int> cases[] = {{455, 45}, {-5, 0}, {9, 0}, {-455, -45}, {1800, 180}};
    for (auto [roll, degrees] : cases) EXPECT_EQ(HorizonRollDegrees(roll), degrees) << roll;
    QTransform t = HorizonTransform(455);
    const float a = 45.0f * 2.0f * std::numbers::pi_v<float> / 360.0f;
    EXPECT_FLOAT_EQ(t.m11(), std::cos(a));
    EXPECT_FLOAT_EQ(t.m12(), -std::sin(a));
    EXPECT_FLOAT_EQ(t.m21(), std::sin(a));
    // The rotation is about the canvas centre, half of 250.
    EXPECT_EQ(t.dx(), 125);
    EXPECT_EQ(t.dy(), 125);
    EXPECT_TRUE(HorizonTransform(-5).isTranslating());
}

TEST(Horizon, PitchMovesTheStrip) {
    // The strip moves about 0.4 pixel for a tenth of a degree, and the sum is cut toward zero. So
    // 200 moves it 79 pixels to -421, 1 already gives -499, and -1 stays at -500.
    const std::pair<int16_t, int> cases[] = {{0, -500}, {100, -460}, {-100, -539},
                                             {1, -499}, {-1, -500},  {200, -421}};
    for (auto [pitch, offset] : cases) EXPECT_EQ(HorizonStripOffset(pitch), offset) << pitch;
}

// The margin of 40 leaves white, grey and black marks as neither sky nor ground.
bool IsSky(QRgb c) { return qBlue(c) > qRed(c) + 40; }
bool IsGround(QRgb c) { return qRed(c) > qBlue(c) + 40; }

TEST(Horizon, CanvasShowsSkyAboveAndTurnsWithRoll) {
    THorizon horizon;
    ASSERT_TRUE(horizon.Load(ImageFolder()).isEmpty());
    horizon.DrawAttitude(0, 0);
    // The two points lie 65 pixels above and below the centre at 125, well away from a level
    // horizon line.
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
    // The canvas sits 25 pixels inside the face, (300 - 250) / 2, so instrument pixel 120 shows
    // canvas pixel 95.
    EXPECT_EQ(horizon.instrument().pixel(120, 120), horizon.canvas().pixel(95, 95));
    EXPECT_NE(horizon.instrument().pixel(5, 5), horizon.canvas().pixel(0, 0));
}

// At 150 % and 200 % the instrument has the screen's device pixels and shows
// the same picture as at 100 %.
TEST(Horizon, ComposedInDevicePixels) {
    THorizon plain;
    ASSERT_TRUE(plain.Load(ImageFolder()).isEmpty());
    plain.DrawAttitude(300, 150);
    plain.Compose();
    for (qreal ratio : {1.5, 2.0}) {
        THorizon horizon;
        ASSERT_TRUE(horizon.Load(ImageFolder()).isEmpty());
        horizon.DrawAttitude(300, 150);
        horizon.SetPixelRatio(ratio);  // drawn again for the last attitude
        horizon.Compose();
        const QImage& picture = horizon.instrument();
        EXPECT_EQ(picture.devicePixelRatio(), ratio);
        EXPECT_EQ(picture.deviceIndependentSize(), QSizeF(300, 300));
        EXPECT_EQ(picture.size(), QSize(qCeil(300 * ratio), qCeil(300 * ratio)));
        EXPECT_EQ(horizon.canvas().size(), QSize(qCeil(250 * ratio), qCeil(250 * ratio)));
        // Sky and ground agree except on the thin ladder marks, which
        // fall a device pixel apart.
        int compared = 0, agreed = 0;
        for (int y = 60; y <= 240; y += 10) {
            for (int x = 60; x <= 240; x += 10) {
                const QRgb at1 = plain.instrument().pixel(x, y);
                // Points that are neither colour at 100 % lie on marks or the bezel and say
                // nothing about the horizon.
                if (!IsSky(at1) && !IsGround(at1)) continue;
                const QRgb at = picture.pixel(qFloor(x * ratio), qFloor(y * ratio));
                ++compared;
                if (IsSky(at) == IsSky(at1) && IsGround(at) == IsGround(at1)) ++agreed;
            }
        }
        // The grid has 19 x 19 = 361 points. Requiring over 200 of them keeps the 95 % below from
        // being met by a handful.
        EXPECT_GT(compared, 200) << ratio;
        EXPECT_GE(agreed * 100, compared * 95) << ratio << ": " << agreed << " of " << compared;
    }
}

TEST_F(ConsoleTest, MissingImageIsNamedAndTheWindowCarriesOn) {
    EXPECT_FALSE(form.LoadHorizonImages(QDir::temp().filePath("no-such-folder")));
    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_TRUE(dialogs.errors[0].contains("AH_top.bmp")) << dialogs.errors[0].toStdString();
    EXPECT_FALSE(form.horizon().available());
    // An attitude message and a timer tick with no images loaded: neither may depend on the
    // pictures.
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
    // Three ticks against a guard of 2: the count must stop at 0 and not go to -1, while the
    // recorder hook still runs on each tick.
    for (int i = 0; i < 3; ++i) hooked.Timer2Timer();
    EXPECT_EQ(link2.flags.ConfigEchoGuard, 0);
    EXPECT_EQ(steps, 3);
}

}  // namespace
}  // namespace sky::console
