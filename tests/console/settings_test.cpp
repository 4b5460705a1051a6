/*
 * Checks how the console window takes its settings from a store and writes them back. The tests
 * fill an in-memory store, call LoadSettings and then read the controls, the link's telemetry or
 * the joystick timer to see what became of the values; SaveSettings goes the other way. Selectors
 * are stored as the index of the chosen entry, not as its text.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>

#include "console/joystick_group.h"
#include "console_fixture.h"

namespace sky::console {
namespace {

// Loading must ask for these 35 keys in exactly this order, because the store's record of loads is
// compared with the whole list. A new setting needs its key here, at the place where it is read.
const std::vector<std::string> kLoadOrder = {
    "RCrate",        "Servorate",    "IMUrate",          "NAVrate",      "CRDrate",
    "VOLTrate",      "Exponent",     "Joystick number",  "Update rate",  "Roll reverse",
    "Pitch reverse", "Yaw reverse",  "Throttle reverse", "Roll trim",    "Pitch trim",
    "Yaw trim",      "FG_PATH",      "Logfile_num",      "Map_home_lat", "Map_home_lon",
    "Editor width",  "Editor height",
    // The spoken callouts.
    "Callouts", "Callout volume", "Callout link", "Callout arm", "Callout mode",
    "Callout battery", "Callout GPS", "Callout waypoint", "Callout altitude",
    "Callout cell volts", "Callout altitude step", "Speak during replay", "Display"};

TEST_F(ConsoleTest, FirstStartUsesDefaultsInOrderAndSavesEveryIntegerKey) {
    form.LoadSettings(settings);
    EXPECT_EQ(settings.loads, kLoadOrder);
    const std::pair<const char*, const char*> shown[] = {
        {"RCrate", "2"},      {"Servorate", "2"},  {"IMUrate", "5"},
        {"NAVrate", "2"},     {"CRDrate", "2"},    {"VOLTrate", "1"},
        {"ComboBox3", "20%"}, {"ComboBox4", "#1"}, {"ComboBox5", "10Hz"}};
    for (auto [name, text] : shown) EXPECT_EQ(Find<QComboBox>(name)->currentText(), text) << name;
    EXPECT_EQ(Find<QLineEdit>("fg_path")->text(), ".\\");
    // The default home is a single-precision value widened to double, so the expected value takes
    // the same route. The plain double literal would differ in its last digits and fail the exact
    // comparison.
    EXPECT_EQ(link.telemetry.home_lat, static_cast<double>(55.02286148f));
    EXPECT_EQ(link.telemetry.home_lon, static_cast<double>(73.42785645f));
    EXPECT_EQ(form.joystick->Timer3->interval(), 100);

    // An empty store, so the keys counted below are those SaveSettings wrote itself. Of the 35
    // keys, the path, the two home coordinates and the cell volts are not integers, which leaves
    // 31.
    MemorySettings fresh;
    form.SaveSettings(fresh);
    EXPECT_EQ(fresh.ints.size(), 31u);
    for (const std::string& key : kLoadOrder) {
        if (key == "FG_PATH" || key.rfind("Map_home", 0) == 0 || key == "Callout cell volts") {
            continue;
        }
        EXPECT_EQ(fresh.ints.count(key), 1u) << key;
    }
    EXPECT_EQ(fresh.ints["Editor width"], 528);
    EXPECT_EQ(fresh.ints["Editor height"], 534);
    // Entry 3 is the one shown as "5" above.
    EXPECT_EQ(fresh.ints["IMUrate"], 3);
}

// The second window has its own link, so only the store can carry values over. Entry 3 of the
// update rate must also reach the joystick timer: 50 ms, where the default 10Hz gives 100 ms.
TEST_F(ConsoleTest, ChangedSettingsSurviveARestart) {
    form.LoadSettings(settings);
    Find<QComboBox>("VOLTrate")->setCurrentIndex(4);
    Find<QComboBox>("ComboBox5")->setCurrentIndex(3);
    Find<QCheckBox>("jthrrev")->setChecked(true);
    Find<QSlider>("jpitchtrim")->setValue(-1500);
    form.logfile_num = 12;
    form.SaveSettings(settings);

    TLink link2;
    TForm1 restarted(link2, codes, nullptr, {}, &dialogs);
    restarted.LoadSettings(settings);
    EXPECT_EQ(restarted.findChild<QComboBox*>("VOLTrate")->currentIndex(), 4);
    EXPECT_EQ(restarted.findChild<QComboBox*>("ComboBox5")->currentIndex(), 3);
    EXPECT_EQ(restarted.joystick->Timer3->interval(), 50);
    EXPECT_TRUE(restarted.findChild<QCheckBox*>("jthrrev")->isChecked());
    EXPECT_FALSE(restarted.findChild<QCheckBox*>("jrollrev")->isChecked());
    EXPECT_EQ(restarted.findChild<QSlider*>("jpitchtrim")->value(), -1500);
    EXPECT_EQ(restarted.logfile_num, 12);
}

// An index past the end (9) and a negative one (-3) both end as -1, no selection.
TEST_F(ConsoleTest, LoadingSelectsWithoutSendingAndToleratesBadIndexes) {
    settings.ints["NAVrate"] = 9;
    settings.ints["Exponent"] = -3;
    form.LoadSettings(settings);
    EXPECT_EQ(Find<QComboBox>("NAVrate")->currentIndex(), -1);
    EXPECT_EQ(Find<QComboBox>("ComboBox3")->currentIndex(), -1);
    EXPECT_TRUE(port.bytes.empty());  // rates go out with the handshake poll
}

TEST_F(ConsoleTest, FlightGearButtonsFollowTheStoredPath) {
    // A FlightGear data folder is known by what it holds, not by its name.
    QTemporaryDir temp;
    const QString data = temp.filePath("flightgear");
    QDir().mkpath(data + "/Protocol");
    QFile version(data + "/version");
    ASSERT_TRUE(version.open(QIODevice::WriteOnly));
    version.close();
    const QString named = temp.filePath("FlightGear");
    QDir().mkpath(named);
    // The good folder comes first, so the later cases also show that a new load switches the
    // buttons off again. The path stays in the edit either way.
    const std::pair<QString, bool> cases[] = {{data + "/", true},
                                              {named + "/", false},
                                              {"C:\\Program Files\\FlightGear\\", false},
                                              {".\\", false}};
    for (const auto& [path, offered] : cases) {
        settings.texts["FG_PATH"] = path.toStdString();
        form.LoadSettings(settings);
        EXPECT_EQ(Find<QLineEdit>("fg_path")->text(), path);
        EXPECT_EQ(Find<QPushButton>("Button12")->isEnabled(), offered) << path.toStdString();
        EXPECT_EQ(Find<QPushButton>("Button13")->isEnabled(), offered) << path.toStdString();
    }
}

}  // namespace
}  // namespace sky::console
