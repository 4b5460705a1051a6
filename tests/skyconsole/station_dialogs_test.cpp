// The station's questions and messages open over a shown window, also when
// the window that asks is hidden: a box owned by a hidden window never shows
// on a real screen, and a modal one blocks the main window behind it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

#include "apps/skyconsole/station.h"
#include "config/tform3_dialogs.h"
#include "mission/mission_dialogs.h"
#include "platform/save_dialog.h"

namespace sky::console {
namespace {

struct SeenBox {
    bool shown = false;
    QPointer<QWidget> owner;
    QString title;
};

// Runs `ask` and looks at the first box or dialog that it opens, modal (seen
// from inside its own event loop) or not; the box is then closed.
SeenBox AskAndLook(const std::function<void()>& ask) {
    QList<QWidget*> before;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible()) before << w;
    }
    SeenBox seen;
    auto look = [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(w);
            if (dialog == nullptr || !dialog->isVisible() || before.contains(dialog)) continue;
            if (!seen.shown) seen = {true, dialog->parentWidget(), dialog->windowTitle()};
            dialog->reject();
        }
    };
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, look);
    timer.start();
    ask();
    look();
    return seen;
}

class StationDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        services.list_ports = [] { return QStringList{"SIM"}; };
        services.show_message = [](const QString&) {};
        services.store_path = folder.filePath("tq_data").toStdString();
        services.image_folder = QString::fromUtf8(qgetenv("TEST_SOURCE_DIR")) + "/img";
        services.sim_rx_port = 0;
    }

    QTemporaryDir folder;
    StationServices services;
};

TEST_F(StationDialogsTest, QuestionsOfHiddenWindowsOpenOverTheMainWindow) {
    Station station(services);
    station.Start();
    TForm1& main = station.main_window();
    // Each window is opened once and closed again, as the pilot does.
    main.windows().Open(StationWindow::AutopilotConfig);
    main.windows().Open(StationWindow::MissionControl);
    QCoreApplication::processEvents();
    TForm3& config = station.config_window();
    TForm2& mission = station.mission_window();
    config.close();
    mission.close();
    ASSERT_FALSE(config.isVisible());
    ASSERT_FALSE(mission.isVisible());

    const TConfigDialogs config_boxes = WithStandardConfigDialogs({}, &config);
    const TMissionDialogs mission_boxes = StandardMissionDialogs(&mission);
    const std::pair<const char*, std::function<void()>> questions[] = {
        {"firmware update comparison", [&] { config.OfferUpdateComparison({}, 0); }},
        {"configuration notice", [&] { config_boxes.show_message("Snapshot saved."); }},
        {"configuration confirm", [&] { config_boxes.confirm("Load", "Write it?"); }},
        {"configuration save path", [&] { config_boxes.save_path(); }},
        {"mission error", [&] { mission_boxes.show_error("The NMEA port failed."); }},
        {"mission low altitude", [&] { mission_boxes.confirm_low_altitude(); }},
        {"mission load path", [&] { mission_boxes.open_mission_path(); }},
    };
    for (const auto& [name, ask] : questions) {
        SCOPED_TRACE(name);
        const SeenBox seen = AskAndLook(ask);
        ASSERT_TRUE(seen.shown);
        ASSERT_NE(seen.owner, nullptr);
        EXPECT_TRUE(seen.owner->isVisible()) << seen.owner->objectName().toStdString();
        EXPECT_EQ(seen.owner, &main);
    }
    // A shown window keeps its own boxes.
    config.show();
    const SeenBox own = AskAndLook([&] { config.OfferUpdateComparison({}, 0); });
    EXPECT_EQ(own.owner, &config);
    main.close();
}

}  // namespace
}  // namespace sky::console
