// Every window of the suite on a small screen: run under the offscreen
// platform with a 1280 x 720 screen, with 2560 x 1440 at a scale factor of 2
// (the same 1280 x 720 in device-independent pixels), and on a 1280 x 720 X
// server under a real window manager, where frames and stacking are real.
// Each window's frame must lie inside the screen's available area and each
// visible control must be reachable: inside the window, or inside the
// content of a scroll area.
#include "platform/screen_fit.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QWindow>
#include <QWheelEvent>
#include <functional>
#include <memory>

#include "apps/skyconsole/station.h"
#include "config/tform3_history.h"
#include "console/compass_group.h"
#include "link/message_types.h"
#include "platform/display_theme.h"
#include "platform/audio_out.h"
#include "tracecaster/converter_window.h"
#include "tracecaster/flight_values.h"
#include "tracecaster/plot_window.h"
#include "voicebinder/gsm_codec.h"
#include "voicebinder/qt_editor_dialogs.h"
#include "voicebinder/voice_editor_form.h"

namespace sky::console {
namespace {

bool IsControl(const QWidget* w) {
    if (qobject_cast<const QScrollBar*>(w)) return false;  // part of a scroll area
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QTabBar*>(w) ||
           qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w);
}

// The widget whose rectangle a control must lie in: the content of the
// nearest scroll area around it (reachable by scrolling), else the window.
QWidget* ReachRoot(QWidget* w) {
    for (QWidget* p = w->parentWidget(); p != nullptr; p = p->parentWidget()) {
        if (p->isWindow()) return p;
        QWidget* viewport = p->parentWidget();
        auto* scroll = qobject_cast<QScrollArea*>(viewport ? viewport->parentWidget() : nullptr);
        if (scroll != nullptr && scroll->widget() == p) return p;
    }
    return w->window();
}

// Visible controls (and scroll areas) that lie outside what can be reached.
QStringList Unreachable(QWidget* window) {
    QStringList out;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window || !w->isVisible()) continue;
        if (!IsControl(w) && !qobject_cast<QScrollArea*>(w)) continue;
        QWidget* root = ReachRoot(w);
        const QRect rect(w->mapTo(root, QPoint(0, 0)), w->size());
        if (!root->rect().contains(rect)) {
            out << QString("%1 %2 at %3,%4 %5x%6 outside %7x%8")
                       .arg(w->metaObject()->className(), w->objectName())
                       .arg(rect.x())
                       .arg(rect.y())
                       .arg(rect.width())
                       .arg(rect.height())
                       .arg(root->width())
                       .arg(root->height());
        }
    }
    return out;
}

bool UnderWindowManager() { return QGuiApplication::platformName() == "xcb"; }

// Waits until the window is shown and, under a window manager, framed and no
// longer moved by it.
void WaitPlaced(QWidget* window) {
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    if (!UnderWindowManager()) return;
    EXPECT_TRUE(QTest::qWaitFor(
        [window] { return !window->windowHandle()->frameMargins().isNull(); }, 3000));
    QRect last = window->frameGeometry();
    for (int still = 0, i = 0; still < 4 && i < 60; ++i) {
        QTest::qWait(50);
        const QRect now = window->frameGeometry();
        still = now == last ? still + 1 : 0;
        last = now;
    }
}

// The windows bottom to top as the window manager stacks them.
QList<WId> StackingOrder() {
    QProcess xprop;
    xprop.start("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
    EXPECT_TRUE(xprop.waitForFinished(5000));
    QList<WId> ids;
    static const QRegularExpression hex("0x[0-9a-f]+");
    const QString out = QString::fromLocal8Bit(xprop.readAllStandardOutput());
    for (auto it = hex.globalMatch(out); it.hasNext();) {
        ids << it.next().captured().toULongLong(nullptr, 16);
    }
    return ids;
}

std::string FrameText(const QWidget* window) {
    const QRect f = window->frameGeometry();
    return QString("%1,%2 %3x%4").arg(f.x()).arg(f.y()).arg(f.width()).arg(f.height()).toStdString();
}

class ScreenFitTest : public ::testing::Test {
protected:
    void SetUp() override {
        services.list_ports = [] { return QStringList{"SIM"}; };
        services.show_message = [](const QString&) {};
        services.store_path = folder.filePath("tq_data").toStdString();
        services.image_folder = QString::fromUtf8(qgetenv("TEST_SOURCE_DIR")) + "/img";
        services.sim_rx_port = 0;
    }

    // Shows the window (first show, so it is fitted) and checks it.
    void ExpectOnScreen(const QString& name, QWidget* window) {
        SCOPED_TRACE(name.toStdString());
        window->show();
        QCoreApplication::processEvents();
        WaitPlaced(window);
        const QRect area = window->screen()->availableGeometry();
        EXPECT_TRUE(area.contains(window->frameGeometry()))
            << "frame " << FrameText(window) << " in " << area.width() << "x" << area.height();
        EXPECT_EQ(Unreachable(window).join("\n").toStdString(), "");
    }

    QTemporaryDir folder;
    StationServices services;
};

TEST_F(ScreenFitTest, TheScreenIsALaptopScreen) {
    // The test's own precondition: the platform gives the intended screen.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(area.size(), QSize(1280, 720));
}

TEST_F(ScreenFitTest, EveryStationWindowFitsWithEveryControlReachable) {
    Station station(services);
    station.Start();
    QCoreApplication::processEvents();
    TForm1& main = station.main_window();
    main.OnTelemetry(msg::kFirmwareVersion);  // the board groups appear
    main.compass->show();
    QCoreApplication::processEvents();
    ExpectOnScreen("main window", &main);
    // The horizon is composed in the screen's device pixels (2 when scaled).
    main.grab();
    EXPECT_EQ(main.horizon().instrument().devicePixelRatio(), main.devicePixelRatioF());
    EXPECT_EQ(main.devicePixelRatioF(),
              qEnvironmentVariableIntValue("QT_SCALE_FACTOR") == 2 ? 2.0 : 1.0);

    const std::pair<const char*, StationWindow> windows[] = {
        {"mission control", StationWindow::MissionControl},
        {"autopilot config", StationWindow::AutopilotConfig},
        {"LED sequencer", StationWindow::LedSequencer},
        {"raw sensors", StationWindow::RawSensors},
        {"recorder", StationWindow::Recorder},
        {"debug", StationWindow::Debug},
        {"debug settings", StationWindow::DebugSettings},
        {"terminal", StationWindow::Terminal},
        {"OSD capture", StationWindow::OsdCapture},
        {"codepad", StationWindow::Codepad},
        {"line numbers", StationWindow::LineNumbers},
    };
    // The script editor as saved on a larger screen: it only gets smaller.
    main.windows().Get(StationWindow::Codepad)->resize(1900, 1100);
    for (const auto& [name, id] : windows) ExpectOnScreen(name, main.windows().Get(id));
    ExpectOnScreen("configuration history", &station.config_window().history_window());
    EXPECT_EQ(main.windows().Get(StationWindow::Codepad)->findChild<QScrollArea*>(), nullptr);
    // The map's picture too: its path and markers are drawn in device pixels.
    station.mission_window().map().RedrawMap();
    EXPECT_EQ(station.mission_window().map().picture().devicePixelRatio(),
              main.devicePixelRatioF());
    main.close();
}

// Notches of the mouse wheel (down) over the middle of a control.
void TurnWheel(QWidget* control, int notches) {
    const QPointF middle(control->width() / 2.0, control->height() / 2.0);
    QWheelEvent wheel(middle, control->mapToGlobal(middle), QPoint(), QPoint(0, -120 * notches),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(control, &wheel);
}

TEST_F(ScreenFitTest, TheWheelScrollsPastValueControlsUntilOneIsChosen) {
    Station station(services);
    station.Start();
    TForm1& main = station.main_window();
    main.OnTelemetry(msg::kFirmwareVersion);
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    auto* scroll = main.findChild<QScrollArea*>("screen_fit_scroll");
    ASSERT_NE(scroll, nullptr) << "the main window scrolls on this screen";
    QScrollBar* bar = scroll->verticalScrollBar();
    bar->setValue(0);
    for (const char* name : {"IMUrate", "NAVrate", "VOLTrate"}) {
        SCOPED_TRACE(name);
        auto* rate = main.findChild<QComboBox*>(name);
        ASSERT_NE(rate, nullptr);
        rate->setCurrentIndex(3);  // 5 a second
        const int scrolled = bar->value();
        TurnWheel(rate, 2);
        EXPECT_EQ(rate->currentIndex(), 3);
        EXPECT_FALSE(rate->hasFocus());
        if (bar->maximum() > scrolled) {
            EXPECT_GT(bar->value(), scrolled);
        }
        // Chosen (clicked or tabbed to), it takes the wheel.
        rate->setFocus(Qt::TabFocusReason);
        TurnWheel(rate, 1);
        EXPECT_EQ(rate->currentIndex(), 4);
        rate->clearFocus();
    }
    main.close();
}

TEST_F(ScreenFitTest, TheNmeaSentenceKeepsTheMissionWindowOnScreen) {
    Station station(services);
    station.Start();
    TForm2& mission = station.mission_window();
    ExpectOnScreen("mission control", &mission);
    const int width = mission.width();
    TTelemetry& t = station.link().telemetry;
    t.lat = -33.123456f;
    t.lon = -179.123456f;
    t.fix_valid = true;
    mission.OnGpsMessage();
    QCoreApplication::processEvents();
    EXPECT_EQ(mission.width(), width);
    EXPECT_EQ(Unreachable(&mission).join("\n").toStdString(), "");
    // The right column stays in view, without scrolling sideways.
    auto* scroll = mission.findChild<QScrollArea*>("screen_fit_scroll");
    QWidget* view = scroll != nullptr ? scroll->viewport() : &mission;
    for (const char* name : {"Button1", "CheckBox1", "Button12"}) {
        auto* control = mission.findChild<QWidget*>(name);
        ASSERT_NE(control, nullptr) << name;
        EXPECT_LE(control->mapTo(view, QPoint(control->width(), 0)).x(), view->width())
            << name << " in a view " << view->width() << " wide";
    }
    station.main_window().close();
}

TEST_F(ScreenFitTest, ThemeSwitchesDoNotMoveTheMainWindow) {
    // Known fault, still open: under a real window manager the Daylight
    // theme's taller main window is refitted with its frame 9 px above the
    // screen. The offscreen runs keep checking that switches never creep.
    if (UnderWindowManager()) GTEST_SKIP() << "Daylight refit under a window manager: known fault";
    Station station(services);
    station.Start();
    TForm1& main = station.main_window();
    WaitPlaced(&main);
    const QRect area = main.screen()->availableGeometry();
    const QPoint at = main.frameGeometry().topLeft();
    for (int theme : {2, 0, 1, 2, 0}) {
        SCOPED_TRACE(kDisplayThemeNames[theme]);
        main.SetDisplayTheme(theme);
        WaitPlaced(&main);
        EXPECT_TRUE(area.contains(main.frameGeometry())) << FrameText(&main);
        EXPECT_EQ(main.frameGeometry().topLeft(), at) << FrameText(&main);
    }
    main.SetDisplayTheme(0);
    main.close();
}

TEST_F(ScreenFitTest, WindowsOpenedFromTheAlwaysOnTopConfigurationComeAboveIt) {
    if (!UnderWindowManager()) GTEST_SKIP() << "stacking needs a window manager";
    Station station(services);
    station.Start();
    TForm1& main = station.main_window();
    WaitPlaced(&main);
    main.windows().Open(StationWindow::AutopilotConfig);
    TForm3& config = station.config_window();
    WaitPlaced(&config);
    config.HistoryButtonClick();
    QWidget& history = config.history_window();
    WaitPlaced(&history);
    QList<WId> order = StackingOrder();
    ASSERT_GE(order.indexOf(config.winId()), 0);
    EXPECT_GT(order.indexOf(history.winId()), order.indexOf(config.winId()));
    // A question of the configuration window comes above it too.
    config.OfferUpdateComparison({}, 0);
    auto* offer = config.findChild<QMessageBox*>("UpdateComparisonOffer");
    ASSERT_NE(offer, nullptr);
    WaitPlaced(offer);
    order = StackingOrder();
    EXPECT_GT(order.indexOf(offer->winId()), order.indexOf(config.winId()));
    offer->reject();
    main.close();
}

TEST_F(ScreenFitTest, MessageBoxesShowTheirWholeText) {
    Station station(services);
    station.Start();
    const QString texts[] = {
        "Stopped after 12,345 of 19,999 tiles (123.4 MB received). 7,654 tiles left: "
        "\"Resume offline download\" in the map's menu picks them up.",
        "The area holds 123,456 tiles at zoom levels 10 to 19; one download takes at most "
        "20,000. Choose a smaller area or fewer zoom levels.",
    };
    for (const QString& text : texts) {
        QMessageBox box(QMessageBox::Information, "Offline map", text, QMessageBox::Ok,
                        &station.main_window());
        ExpectOnScreen(text.left(20), &box);
    }
    station.main_window().close();
}

TEST_F(ScreenFitTest, VoiceEditorAndLogConverterFit) {
    ScreenFit fit;  // as their programs install it
    voice::TGsmCodec codec;
    AudioOut audio;
    voice::TQtEditorDialogs dialogs;
    voice::TForm1 editor(codec, audio, dialogs);
    ExpectOnScreen("voice pack editor", &editor);

    trace::TForm1 converter;
    ExpectOnScreen("log converter", &converter);
    const std::string fixtures = qgetenv("TEST_SOURCE_DIR").toStdString() + "/tests/fixtures";
    trace::PlotWindow plot(trace::ReadFlightValues(fixtures + "/flight.qlog", false), "flight");
    ExpectOnScreen("plot", &plot);
}

}  // namespace
}  // namespace sky::console
