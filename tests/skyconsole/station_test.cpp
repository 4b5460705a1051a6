#include "apps/skyconsole/station.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QTemporaryDir>
#include <QTimer>

#include "tests/console/gcs_link_fixture.h"

namespace sky::console {
namespace {

class StationTest : public ::testing::Test {
protected:
    StationServices Services(const std::string& store_path) {
        StationServices services;
        services.open_port = test::PtyFactory(pty);
        services.list_ports = [] { return QStringList{"SIM"}; };
        services.show_message = [this](const QString& text) { messages.append(text); };
        services.store_path = store_path;
        services.image_folder = QString::fromUtf8(qgetenv("TEST_SOURCE_DIR")) + "/img";
        return services;
    }

    test::PtyPair pty;
    QTemporaryDir folder;
    QStringList messages;
};

TEST_F(StationTest, FirstShowOpensTheStoreListsThePortsAndStartsTheTimers) {
    const std::string path = folder.filePath("tq_data").toStdString();
    Station station(Services(path));
    EXPECT_FALSE(station.main_window().isVisible());
    station.Start();
    EXPECT_TRUE(station.main_window().isVisible());
    EXPECT_TRUE(station.store().IsOpen());
    EXPECT_EQ(station.main_window().windowTitle(), "Talvane Q Ground Control Station build 98");
    EXPECT_EQ(station.link_group().ComboBox1->currentText(), "SIM");
    EXPECT_TRUE(station.main_window().Timer1->isActive());
    EXPECT_EQ(station.main_window().Timer1->interval(), 1000);
    EXPECT_TRUE(station.main_window().Timer2->isActive());
    EXPECT_EQ(station.main_window().Timer2->interval(), 100);
    EXPECT_EQ(station.board_codes(), BoardCodes{});
    EXPECT_EQ(station.store().LoadInt(kRestoreDefaultsCodeKey, 0),
              static_cast<int32_t>(kDefaultRestoreDefaultsCode));
    QCoreApplication::processEvents();
    EXPECT_TRUE(messages.isEmpty());

    station.main_window().close();
    EXPECT_FALSE(station.store().IsOpen());
    EXPECT_FALSE(station.main_window().Timer1->isActive());
    EXPECT_FALSE(station.main_window().Timer2->isActive());
}

TEST_F(StationTest, SimConnectsAndTheHandshakeCompletes) {
    Station station(Services(folder.filePath("tq_data").toStdString()));
    station.Start();
    GcsLinkGroup& group = station.link_group();
    group.Button1->click();
    ASSERT_TRUE(station.gcs_link().connected()) << messages.join("; ").toStdString();

    station.main_window().Timer1Timer();
    const std::vector<uint8_t> burst = test::DefaultPollBurst();
    EXPECT_EQ(test::BoardReadAtLeast(pty, burst.size()), burst);
    pty.BoardWrite(test::VersionFrame());
    ASSERT_TRUE(test::ProcessUntil([&] { return station.link().flags.version_ok; }));
    EXPECT_EQ(station.main_window().Label9->text(), "Talvane Q ver 1.2 build 6100");

    station.main_window().Timer1Timer();
    EXPECT_EQ(group.Label10->text(),
              QString("Bitrate %1 bps").arg(test::VersionFrame().size() * 8));
    // The burst of the first tick went out after that tick's snapshot.
    EXPECT_EQ(group.Label11->text().toStdString(), "IN 1pps OUT 10pps");
    EXPECT_TRUE(pty.BoardRead().empty());

    station.main_window().close();
    EXPECT_FALSE(station.gcs_link().connected());
}

TEST_F(StationTest, TenthTickSetsTheTickFlagsAndCountsTheGuardDown) {
    Station station(Services(folder.filePath("tq_data").toStdString()));
    station.link().flags.ConfigEchoGuard = 2;
    for (int i = 0; i < 3; ++i) station.main_window().Timer2Timer();
    EXPECT_EQ(station.link().flags.ConfigEchoGuard, 0);
    EXPECT_TRUE(station.main_window().TickFlag);
    EXPECT_TRUE(station.main_window().ConfigTickFlag);
}

TEST_F(StationTest, UnusableSettingsFileIsReportedOnceAndDefaultsApply) {
    Station station(Services(folder.filePath("missing folder/tq_data").toStdString()));
    station.Start();
    ASSERT_TRUE(test::ProcessUntil([&] { return !messages.isEmpty(); }));
    QCoreApplication::processEvents();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("settings will not be saved"));
    EXPECT_EQ(station.board_codes(), BoardCodes{});
    station.main_window().hide();
    station.main_window().show();  // a second show is not a first show
    QCoreApplication::processEvents();
    EXPECT_EQ(messages.size(), 1);
    station.main_window().close();
}

}  // namespace
}  // namespace sky::console
