// The OSD&Sound, Antenna Tracker and PTR tabs as a user reaches them: the
// main window's "Autopilot Config" opens the window against the simulated
// board ("SIM"), the board's blocks fill the tabs, and what the tabs write
// comes back unchanged when the window is opened again.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>

#include "apps/skyconsole/station.h"
#include "config/osd_sound_tab.h"
#include "config/ptr_tab.h"
#include "config/tform3.h"
#include "config/tracker_tab.h"
#include "platform/track_bar.h"
#include "tests/skyconsole/sim_station.h"
#include "tests/support/pty_pair.h"

namespace sky::console {
namespace {

struct TabValues {
    TOsdConfig osd;
    TVarioConfig vario;
    TSoundMixer mixer;
    TTrackerConfig tracker;
    std::array<bool, 3> tracker_boxes;
    int tracker_speed;
    TPtrControl ptr_control;
    TPtrAxis ptr_tilt;
    QString tilt_gain_label;
    QString tilt_gain_edit;
    int ptr_mode;
    bool operator==(const TabValues&) const = default;
};

TabValues Values(TForm3& w) {
    return {w.osd_sound->OsdConfig(),
            w.osd_sound->VarioConfig(),
            w.osd_sound->SoundMixer(),
            w.tracker->Block(),
            {w.tracker->CheckBox2->isChecked(), w.tracker->CheckBox3->isChecked(),
             w.tracker->CheckBox27->isChecked()},
            w.tracker->ComboBox5->currentIndex(),
            w.ptr->Control(),
            w.ptr->Axis(1),
            w.ptr->axes[1].gain_label->text(),
            w.ptr->Edit2->text(),
            w.ptr->ComboBox14->currentIndex()};
}

TEST(TabsStation, BoardBlocksFillTheTabsAndWrittenValuesReadBack) {
    QTemporaryDir folder;
    Station station(SimStationServices(folder));
    station.Start();
    ASSERT_TRUE(ConnectToSim(station));

    TForm3& window = station.config_window();
    TLink& link = station.link();
    station.main_window().Button16->click();
    EXPECT_TRUE(window.isVisible());
    // The board's own setup arrives in every tab.
    ASSERT_TRUE(test::ProcessUntil([&] {
        return window.osd_sound->item_boxes[0]->currentText() == "Power: W" &&
               window.tracker->ComboBox5->currentIndex() == 2 &&
               window.ptr->ComboBox12->currentIndex() == 1 &&
               window.ptr->axes[2].gain_label->text() == "1";
    }));
    EXPECT_EQ(window.osd_sound->group_boxes[0]->currentText(), "Flight");
    EXPECT_TRUE(window.osd_sound->CheckBox8->isChecked());
    EXPECT_EQ(window.osd_sound->TrackBar5->value(), 3);
    EXPECT_EQ(window.tracker->TrackBar1->selection_start(), -50);
    EXPECT_EQ(window.ptr->Edit1->text(), "100");

    // New values in every block of the three tabs, written to the board.
    OsdSoundTab& osd = *window.osd_sound;
    osd.CheckBox12->setChecked(true);
    osd.ComboBox7->setCurrentIndex(12);
    osd.group_boxes[2]->setCurrentIndex(3);
    osd.CustomGroupChange(2);
    osd.item_boxes[2]->setCurrentIndex(9);
    osd.Button18->click();
    osd.TrackBar3->setValue(4);
    osd.CheckBox18->setChecked(true);
    osd.Button22->click();
    osd.TrackBar6->setValue(0);
    osd.Button23->click();

    TrackerTab& tracker = *window.tracker;
    ASSERT_TRUE(test::ProcessUntil([&] { return link.flags.ConfigEchoGuard == 0; }));
    tracker.CheckBox3->click();
    tracker.CheckBox27->click();
    tracker.ComboBox5->setCurrentIndex(7);
    tracker.ComboBox5Change();
    tracker.ComboBox4->setCurrentIndex(5);  // TILT MIN
    tracker.TrackBar2->setValue(-64);
    tracker.Button9->click();

    PtrTab& ptr = *window.ptr;
    ptr.ComboBox14->setCurrentIndex(3);
    ptr.Edit2->setText("80");
    ptr.Button57->click();
    ptr.axes[1].slider->setValue(-900);
    ptr.axes[1].lower_stop->click();
    ptr.axes[1].slider->setValue(450);
    ptr.axes[1].deg45->click();
    ptr.axes[1].invert->click();
    const TabValues written = Values(window);
    EXPECT_EQ(written.ptr_tilt, (TPtrAxis{-900, 1000, 0, 1000 | 0x8000}));
    EXPECT_EQ(written.tracker.flags, 0x82);

    // The window closes; the controls drift; opening again reads the board.
    window.close();
    osd.CheckBox12->setChecked(false);
    osd.TrackBar6->setValue(3);
    ptr.Edit2->setText("1");
    ptr.ComboBox14->setCurrentIndex(0);
    // Kept copies the report must replace (a kept axis is left alone: a
    // refresh that found it changed would send it back).
    for (BlockKey key : {BlockKey{BlockFamily::kConfig, 10}, BlockKey{BlockFamily::kCamera, 0}}) {
        const std::vector<uint8_t> zeros(TConfigMemory::Size(key), 0);
        link.config.Store(key, zeros);
    }
    tracker.ComboBox5->setCurrentIndex(0);  // a box would send: the user did not choose
    station.main_window().Button16->click();
    ASSERT_TRUE(test::ProcessUntil([&] { return Values(window) == written; }));
    EXPECT_EQ(osd.item_boxes[2]->currentText(), "bias gx");
    EXPECT_EQ(ptr.axes[1].gain_label->text(), "1");
    EXPECT_EQ(tracker.TrackBar2->selection_start(), -64);
    station.main_window().close();
}

}  // namespace
}  // namespace sky::console
