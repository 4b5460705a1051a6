// The "Display" choice of the main window: kept in the settings file across
// restarts, and the telemetry texts readable in every theme.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "apps/skyconsole/station.h"
#include "console/measurements_group.h"
#include "console/navigation_group.h"
#include "console/telemetry_panel.h"
#include "console/telemetry_text.h"
#include "link/message_types.h"
#include "platform/display_theme.h"

namespace sky::console {
namespace {

// The tests build a Station on a settings file in a temporary folder and look at the palette,
// fonts and label widths that each theme produces. A restart is played by closing one Station and
// building a second from the same path, with a bare SettingsStore used before and after to seed or
// read the file. The theme is applied to the whole application, so it outlasts a Station and has
// to be put back after each test.
class StationDisplayTest : public ::testing::Test {
protected:
    StationServices Services() {
        StationServices services;
        services.list_ports = [] { return QStringList{"SIM"}; };
        services.show_message = [](const QString&) {};
        services.store_path = path;
        services.image_folder = QString::fromUtf8(qgetenv("TEST_SOURCE_DIR")) + "/img";
        services.sim_rx_port = 0;
        return services;
    }
    // QApplication's palette is shared by every test in the process, so a theme left behind would
    // change what the next test starts from.
    void TearDown() override { ApplyDisplayTheme(DisplayTheme::kSystem); }

    QTemporaryDir folder;
    // Members are initialised in the order they are declared, so folder has to stay above path.
    std::string path = folder.filePath("tq_data").toStdString();
};

TEST_F(StationDisplayTest, TheChoiceIsKeptAcrossRestarts) {
    {
        SettingsStore store(path);
        ASSERT_TRUE(store.OpenStore());
        // Value 1 comes up as "Dark" below and 2 as "Daylight". The store is closed again before
        // the station opens the same file.
        store.SaveInt("Display", 1);
        store.CloseStore();
    }
    {
        Station station(Services());
        station.Start();
        QComboBox* choice = station.main_window().display_theme;
        EXPECT_EQ(choice->currentText(), "Dark");
        EXPECT_EQ(QApplication::palette().color(QPalette::Window),
                  ThemePalette(DisplayTheme::kDark).color(QPalette::Window));
        // The user picks daylight.
        choice->setCurrentIndex(2);
        // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex,
        // so the test emits it itself.
        emit choice->activated(2);
        EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(Qt::white));
        station.main_window().close();
    }
    Station station(Services());
    station.Start();
    TForm1& main = station.main_window();
    EXPECT_EQ(main.display_theme->currentText(), "Daylight");
    EXPECT_EQ(QApplication::palette().color(QPalette::WindowText), QColor(Qt::black));
    // Larger, bold values in daylight.
    const QFont value = main.measurements->Label42->font();
    EXPECT_TRUE(value.bold());
    EXPECT_GT(value.pointSizeF(), QApplication::font().pointSizeF());
    main.close();
    SettingsStore store(path);
    ASSERT_TRUE(store.OpenStore());
    // The fallback is 0, so an entry that was never saved cannot pass for the 2 picked above.
    EXPECT_EQ(store.LoadInt("Display", 0), 2);
    store.CloseStore();
}

TEST_F(StationDisplayTest, TelemetryTextIsReadableInEveryTheme) {
    Station station(Services());
    station.Start();
    TForm1& main = station.main_window();
    main.OnTelemetry(msg::kFirmwareVersion);  // the board groups appear
    // No port is connected in this test, so the label is shown by hand.
    station.link_group().LinkSilence->show();
    const std::vector<QLabel*> labels = {
        main.telemetry->Label1,          main.telemetry->Label2,     main.telemetry->Label3,
        main.telemetry->Label4,          main.telemetry->Label37,    main.measurements->Label42,
        main.measurements->Label43,      main.measurements->Label48, main.measurements->Label49,
        main.measurements->Label50,      main.navigation->alt_asl,   main.navigation->lat_l,
        main.navigation->lon_l,          main.navigation->gpsfix,    main.navigation->flightmode_t,
        station.link_group().LinkSilence};
    // Three themes, two arm states and 16 labels give 96 contrast checks. A fourth theme needs a
    // higher bound here and in the width test.
    for (int theme = 0; theme < 3; ++theme) {
        main.SetDisplayTheme(theme);
        QCoreApplication::processEvents();
        for (bool armed : {true, false}) {
            main.telemetry->ShowArmState(armed, true);
            // Read again for each theme, since SetDisplayTheme changes it. Every label is judged
            // against the main window's background.
            const QColor background = main.palette().color(QPalette::Window);
            for (QLabel* label : labels) {
                const QColor text = label->palette().color(QPalette::WindowText);
                EXPECT_GE(ContrastRatio(text, background), kReadableContrast)
                    << kDisplayThemeNames[theme] << " " << label->objectName().toStdString() << " "
                    << text.name().toStdString() << " on " << background.name().toStdString();
            }
        }
        // The alarm keeps its meaning: still red.
        main.telemetry->ShowArmState(true, true);
        const QColor armed = main.telemetry->Label37->palette().color(QPalette::WindowText);
        // Red must lead by more than 60: with green at 100 it has to be at least 161.
        EXPECT_GT(armed.red(), armed.green() + 60) << kDisplayThemeNames[theme];
        EXPECT_GT(armed.red(), armed.blue() + 60) << kDisplayThemeNames[theme];
    }
    main.close();
}

TEST_F(StationDisplayTest, LatAndLonHaveRoomForTheirLongestTextInEveryTheme) {
    Station station(Services());
    station.Start();
    TForm1& main = station.main_window();
    main.OnTelemetry(msg::kFirmwareVersion);
    // One text has a sign and three whole digits, the other a tiny value whose first non-zero
    // digit is the fifth decimal. Which is wider depends on the format and the font, so both are
    // measured.
    const QString texts[] = {QString::fromStdString(CoordinateText(-179.1234567f)),
                             QString::fromStdString(CoordinateText(-0.00001234567f))};
    for (int theme = 0; theme < 3; ++theme) {
        main.SetDisplayTheme(theme);
        // Lets pending layout work finish, so that the widths read below belong to the new theme.
        QCoreApplication::processEvents();
        for (QLabel* label : {main.navigation->lat_l, main.navigation->lon_l}) {
            for (const QString& text : texts) {
                // The contents rectangle leaves out the label's frame and margins, and the metrics
                // come from its current font, which is larger in daylight.
                EXPECT_GE(label->contentsRect().width(),
                          label->fontMetrics().horizontalAdvance(text))
                    << kDisplayThemeNames[theme] << " " << label->objectName().toStdString()
                    << " " << text.toStdString();
            }
        }
    }
    main.close();
}

}  // namespace
}  // namespace sky::console
