/*
 * Clicks the recorder window's buttons, calls Tick on a real LogRecorder by hand, then reads the
 * labels, slider and recorder back. Ten ticks make one second of log time, and the expected texts
 * and slider positions rest on that. Replayed bytes only go to a counter, and a callback that
 * returns a preset path stands in for the file dialog, so no test waits for a clock or a user.
 */
#include "flightlog/recorder_window.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include "tests/flightlog/temp_folder.h"
#include "tests/support/file_size_limit.h"

namespace sky::console {
namespace {

using Bytes = std::vector<uint8_t>;

// Members are destroyed in reverse order, so the form goes before the recorder it was built on,
// and the recorder before the folder that holds its files.
class RecorderWindowTest : public ::testing::Test {
protected:
    // Both callbacks read the fixture when they run, so a test may set chosen at any time before
    // it clicks BitBtn6. An empty path counts as a cancelled dialog.
    RecorderWindowTest()
        : recorder(dir.path(), [this](std::span<const uint8_t> b) { fed += b.size(); }),
          form(recorder, nullptr, [this](QWidget*) { return chosen; }) {}

    // Each record carries one payload byte, so fed equals the number of records replayed. The
    // byte's value wraps after 255, but only sizes are counted.
    std::filesystem::path MakeLog(const std::string& name, int n) {
        Bytes log;
        for (int i = 0; i < n; ++i) testing::AppendRecord(log, {static_cast<uint8_t>(i)});
        testing::WriteFile(dir / name, log);
        return dir / name;
    }
    // The flags follow the order of this list, not the numbers in the names: BitBtn6 comes first,
    // BitBtn5 last.
    std::vector<bool> Enabled() {
        std::vector<bool> e;
        for (QPushButton* b : {form.BitBtn6, form.BitBtn3, form.BitBtn2, form.BitBtn4, form.BitBtn7,
                               form.BitBtn1, form.BitBtn5}) {
            e.push_back(b->isEnabled());
        }
        return e;
    }

    testing::TempFolder dir;
    size_t fed = 0;
    QString chosen;
    LogRecorder recorder;
    TForm7 form;
};

TEST_F(RecorderWindowTest, StartsReadyWithItsControls) {
    EXPECT_EQ(form.windowTitle(), "Flight Data Recorder");
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(form.Label3->text(), "Ready");
    EXPECT_EQ(form.Label5->text(), "0:00:00");
    EXPECT_EQ(form.Label1->text(), "0:00:00");
    EXPECT_EQ(form.Label4->text(), "");
    EXPECT_EQ(form.TrackBar1->tickInterval(), 10);
    EXPECT_EQ(form.TrackBar1->value(), 0);
    for (const char* name : {"BitBtn1", "BitBtn2", "BitBtn3", "BitBtn4", "BitBtn5", "BitBtn6",
                             "BitBtn7", "TrackBar1", "Label1", "Label3", "Label4", "Label5"}) {
        EXPECT_NE(form.findChild<QWidget*>(name), nullptr) << name;
    }
    EXPECT_FALSE(form.BitBtn7->icon().isNull());
}

TEST_F(RecorderWindowTest, RecordingShowsTheWindowAndTheTime) {
    form.BitBtn7->click();
    EXPECT_EQ(form.Label3->text(), "REC");
    EXPECT_EQ(form.Label4->text(), "log_1.qlog");
    EXPECT_EQ(Enabled(), (std::vector<bool>{false, true, false, true, true, false, false}));
    EXPECT_TRUE(form.isHidden());
    // No bytes are offered, yet each tick moves the time on: 600 ticks at ten a second give
    // 0:01:00.
    for (int i = 0; i < 600; ++i) recorder.Tick();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.Label5->text(), "0:01:00");
    EXPECT_EQ(form.Label1->text(), "0:01:00");
    EXPECT_EQ(form.TrackBar1->maximum(), 600);
    EXPECT_EQ(form.TrackBar1->value(), 600);
    form.BitBtn4->click();
    EXPECT_EQ(form.Label3->text(), "Ready");
    EXPECT_EQ(form.TrackBar1->value(), 0);
    EXPECT_EQ(Enabled(), std::vector<bool>(7, true));
}

TEST_F(RecorderWindowTest, OpenPlaySeekAndEnd) {
    form.BitBtn6->click();  // dialog cancelled
    EXPECT_EQ(form.Label3->text(), "Ready");

    // 1201 records have the indexes 0 to 1200, so the slider ends at 1200 and the length is 120
    // seconds.
    chosen = QString::fromStdString(MakeLog("flight.qlg", 1201).string());
    form.BitBtn6->click();
    EXPECT_EQ(form.Label3->text(), "File Loaded");
    EXPECT_EQ(form.Label4->text(), "flight.qlg");
    EXPECT_EQ(form.Label1->text(), "0:02:00");
    EXPECT_EQ(form.TrackBar1->maximum(), 1200);
    EXPECT_EQ(form.TrackBar1->tickInterval(), 100);

    form.BitBtn2->click();
    EXPECT_EQ(form.Label3->text(), "Play");
    EXPECT_TRUE(recorder.Playing());
    recorder.Tick();
    recorder.Tick();
    EXPECT_EQ(fed, 2u);
    // The slider shows the record played last, index 1, while play_index already points to the
    // next one, 2.
    EXPECT_EQ(form.TrackBar1->value(), 1);

    form.TrackBar1->setValue(900);  // unpaused: no seek
    EXPECT_EQ(recorder.play_index(), 2);
    form.BitBtn3->click();
    EXPECT_EQ(form.Label3->text(), "Paused");
    form.TrackBar1->setValue(1199);
    EXPECT_EQ(recorder.play_index(), 1199);
    EXPECT_EQ(form.Label5->text(), "0:01:59");
    form.BitBtn2->click();
    // Only records 1199 and 1200 are left, so the second tick reaches the end.
    recorder.Tick();
    recorder.Tick();
    EXPECT_EQ(form.Label3->text(), "EOF");
    EXPECT_FALSE(recorder.Playing());
    EXPECT_EQ(Enabled(), std::vector<bool>(7, true));
}

TEST_F(RecorderWindowTest, SpeedRewindAndTypedTime) {
    EXPECT_EQ(form.SpeedLabel->text(), "1\u00d7");
    EXPECT_EQ(form.SpeedBox->count(), 7);
    EXPECT_EQ(form.SpeedBox->currentText(), "1\u00d7");
    chosen = QString::fromStdString(MakeLog("flight.qlg", 1201).string());
    form.BitBtn6->click();
    form.BitBtn2->click();
    form.BitBtn5->click();
    form.BitBtn5->click();
    EXPECT_EQ(form.SpeedLabel->text(), "4\u00d7");
    EXPECT_EQ(form.SpeedBox->currentText(), "4\u00d7");
    recorder.Tick();
    EXPECT_EQ(fed, 4u);
    form.SpeedBox->activated(0);  // as a choice in the box
    EXPECT_EQ(form.SpeedLabel->text(), "0.25\u00d7");
    form.SpeedBox->activated(6);

    form.Label5->setText("0:01:30");
    // setText clears the modified flag, so it is set by hand to make the text look typed.
    form.Label5->setModified(true);
    recorder.Tick();  // the replay does not overwrite what is being typed
    EXPECT_EQ(form.Label5->text(), "0:01:30");
    form.Label5->editingFinished();
    // 90 seconds is record 900; the click below goes back 100 records, ten seconds.
    EXPECT_EQ(recorder.play_index(), 900);
    EXPECT_EQ(form.Label5->text(), "0:01:30");
    form.BitBtn1->click();
    EXPECT_EQ(recorder.play_index(), 800);
    EXPECT_EQ(form.Label5->text(), "0:01:20");

    form.Label5->setText("1:30");
    form.Label5->setModified(true);
    form.Label5->editingFinished();
    EXPECT_EQ(form.Label3->text(), "Not a time: \"1:30\" (type H:MM:SS)");
    EXPECT_EQ(form.Label5->text(), "0:01:20");
    EXPECT_EQ(recorder.play_index(), 800);
}

TEST_F(RecorderWindowTest, StatusShowsLostBytesAndRefusedFiles) {
    form.BitBtn7->click();
    // One record's payload and a full backlog are kept; the 10 bytes beyond them are dropped.
    recorder.OfferBytes(Bytes(kRecordPayloadLimit + LogRecorder::kBacklogLimit + 10, 1));
    recorder.Tick();
    EXPECT_EQ(form.Label3->text(), "REC (10 bytes dropped)");
    {
        // The limit is the log's present size, so the next record has no room. The inner block
        // lifts it again before the recording is stopped.
        test::FileSizeLimit full(std::filesystem::file_size(recorder.file_name()));
        recorder.Tick();
    }
    EXPECT_EQ(form.Label3->text(),
              "REC - log write failed (997 bytes not written, 10 bytes dropped)");
    form.BitBtn4->click();
    EXPECT_EQ(form.Label3->text(), "Ready (997 bytes not written, 10 bytes dropped)");

    // A plain open of a FIFO for reading blocks until a writer comes, and none does here, so the
    // file must be refused without waiting on it.
    ASSERT_EQ(mkfifo((dir / "fifo.qlog").c_str(), 0600), 0);
    chosen = QString::fromStdString((dir / "fifo.qlog").string());
    form.BitBtn6->click();
    EXPECT_EQ(form.Label3->text(), "Invalid file: not a regular file");
    form.BitBtn2->click();
    EXPECT_EQ(form.Label3->text(), "Invalid file: not a regular file");
    EXPECT_FALSE(recorder.Playing());
}

}  // namespace
}  // namespace sky::console
