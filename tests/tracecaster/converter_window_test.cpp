/*
 * Drives the converter window as a user would, by clicking its buttons and boxes, and checks the
 * status label, the enabled buttons and the files produced. The file dialog is replaced by a
 * function that returns the path in `chosen`, so a test sets that first, then clicks BitBtn1 to
 * load and BitBtn2 to convert. BitBtn3 salvages and is enabled only after a conversion has met
 * damage. Edit1 holds the base name of the outputs, which the tests point into a temporary folder
 * when files are to be checked.
 */
#include "tracecaster/converter_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "tests/tracecaster/test_files.h"

namespace sky::trace {
namespace {

using test_files::Bytes;
using test_files::Names;
using test_files::Text;

class ConverterWindowTest : public ::testing::Test {
protected:
    // The function reads `chosen` at the moment of the click, so a test can change it between
    // clicks. It captures `this`, so `chosen` is declared before `form`: it then exists before the
    // window is built and outlives it.
    ConverterWindowTest() : form(nullptr, [this](QWidget*) { return chosen; }) {}

    const std::filesystem::path fixtures{TEST_FIXTURES};
    testing::TempFolder dir;
    QString chosen;
    TForm1 form;
};

TEST_F(ConverterWindowTest, StartsWithTheDefaults) {
    EXPECT_EQ(form.windowTitle(), "Qlogs Converter");
    EXPECT_EQ(form.Edit1->text(), "empty");
    EXPECT_EQ(form.Label1->text(), "0:00:00");
    EXPECT_EQ(form.Label3->text(), "Ready");
    EXPECT_EQ(form.Label2->text(), "Freq");
    EXPECT_EQ(form.BitBtn1->toolTip(), "Select Qlog file");
    EXPECT_EQ(form.BitBtn2->toolTip(), "Process selected Qlog file");
    EXPECT_EQ(form.Edit1->toolTip(), "Output filename +.CSV");
    EXPECT_EQ(form.ComboBox1->toolTip(), "Records per second");
    QStringList items;
    for (int i = 0; i < form.ComboBox1->count(); ++i) items << form.ComboBox1->itemText(i);
    EXPECT_EQ(items, (QStringList{"10", "5", "2", "1", "1/2", "1/5", "1/10"}));
    EXPECT_EQ(form.ComboBox1->currentIndex(), 0);
    EXPECT_EQ(form.BitBtn3->text(), "Salvage");
    EXPECT_FALSE(form.BitBtn3->isEnabled());  // offered only after damage
    const std::pair<const char*, const char*> boxes[] = {
        {"c_att", "Attitude"},   {"c_rci", "RC input"}, {"c_rco", "Servo out"},
        {"c_nav", "Navigation"}, {"c_gps", "GPS"},      {"c_raw", "RAW sensors"},
        {"c_pow", "Power"},      {"c_dbg", "Debug"},    {"c_kml", "create KML file"},
        {"c_log", "Terminal"},
    };
    for (const auto& [name, text] : boxes) {
        // Looks the box up by its Qt object name, so that name has to stay equal to the one in the
        // table. Attitude is the only box ticked at the start.
        auto* box = form.findChild<QCheckBox*>(name);
        ASSERT_NE(box, nullptr) << name;
        EXPECT_EQ(box->text(), text);
        EXPECT_EQ(box->isChecked(), std::string(name) == "c_att") << name;
    }
}

// Ticking KML turns GPS on, because points are taken from lines with GPS columns. This is a
// convenience and not a lock: GPS can be turned off again while KML stays on, which gives a KML
// file without points.
TEST_F(ConverterWindowTest, KmlTicksGpsWhichCanBeUntickedAgain) {
    form.c_kml->click();
    EXPECT_TRUE(form.c_gps->isChecked());
    form.c_gps->click();
    EXPECT_FALSE(form.c_gps->isChecked());
    EXPECT_TRUE(form.c_kml->isChecked());
}

// Follows the status label from no choice, through a cancelled dialog that leaves it alone, to a
// one-byte file. Processing after the failed load must report the same problem and not fall back
// to "No file".
TEST_F(ConverterWindowTest, ProcessNeedsAValidFile) {
    form.BitBtn2->click();
    EXPECT_EQ(form.Label3->text(), "No file");
    form.BitBtn1->click();  // dialog cancelled
    EXPECT_EQ(form.Label3->text(), "No file");
    testing::WriteFile(dir / "short.qlog", {0x55});
    chosen = QString::fromStdString((dir / "short.qlog").string());
    form.BitBtn1->click();
    EXPECT_EQ(form.Label3->text(), "Invalid file");
    form.BitBtn2->click();
    EXPECT_EQ(form.Label3->text(), "Invalid file");
}

// The 4096 zero bytes contain no record marker, unlike a damaged log with readable parts, so
// salvage is not offered and BitBtn4 opens no plot window. KML and terminal are ticked so that the
// folder check covers all three outputs.
TEST_F(ConverterWindowTest, AFileWithoutARecordIsNotALogAndNothingIsWritten) {
    testing::WriteFile(dir / "zeros.qlog", Bytes(4096, 0));
    chosen = QString::fromStdString((dir / "zeros.qlog").string());
    form.BitBtn1->click();
    form.Edit1->setText(QString::fromStdString((dir / "out").string()));
    form.c_kml->click();
    form.c_log->click();
    form.BitBtn2->click();
    EXPECT_EQ(form.Label3->text(), "Not a log: no readable record");
    EXPECT_FALSE(form.BitBtn3->isEnabled());  // there is nothing to salvage
    form.BitBtn4->click();
    EXPECT_EQ(form.Label3->text(), "Not a log: no readable record");
    EXPECT_EQ(form.plot_window(), nullptr);
    EXPECT_EQ(Names(dir), std::vector<std::string>{"zeros.qlog"});
}

TEST_F(ConverterWindowTest, ConvertsTheFixtureAndRefusesASecondProcess) {
    chosen = QString::fromStdString((fixtures / "flight.qlog").string());
    form.BitBtn1->click();
    EXPECT_EQ(form.Label3->text(), "File Loaded");
    EXPECT_EQ(form.Edit1->text(), "flight.qlog");
    // Nine counted records at 0.1 s each last less than a second, so the duration still reads
    // zero.
    EXPECT_EQ(form.Label1->text(), "0:00:00");

    // Attitude and GPS are left out on purpose. Attitude is on from the start and the KML click
    // turns GPS on; clicking either here would turn it off and the output would no longer match
    // the fixture with every group.
    for (QCheckBox* box : {form.c_rci, form.c_rco, form.c_nav, form.c_raw, form.c_pow, form.c_dbg,
                           form.c_kml, form.c_log}) {
        box->click();
    }
    form.Edit1->setText(QString::fromStdString((dir / "flight.qlog").string()));

    bool was_converting = false;
    QString status_after_second_click;
    // The zero timer fires once the conversion lets Qt handle events, which puts the second click
    // in the middle of the first. The label must still show a percentage, so that click was
    // ignored. Capturing locals by reference works because the outer click returns only when the
    // conversion has ended. Without event handling during the conversion, was_converting would
    // stay false.
    QTimer::singleShot(0, &form, [&] {
        was_converting = form.converting();
        form.BitBtn2->click();
        status_after_second_click = form.Label3->text();
    });
    form.BitBtn2->click();
    EXPECT_TRUE(was_converting);
    EXPECT_TRUE(status_after_second_click.endsWith("%")) << status_after_second_click.toStdString();
    EXPECT_EQ(form.Label3->text(), "Finished");
    EXPECT_FALSE(form.converting());
    EXPECT_EQ(Text(dir / "flight.qlog.csv"), Text(fixtures / "flight.all.csv"));
    EXPECT_EQ(Text(dir / "flight.qlog.kml"), Text(fixtures / "flight.kml"));
    EXPECT_EQ(Text(dir / "flight.qlog.log"), Text(fixtures / "flight.log"));
}

// List index 3 is one line per second, or every tenth record. The 26 records give 25 counted ones,
// so records 0, 10 and 20 are written at 0, 1 and 2 seconds.
TEST_F(ConverterWindowTest, RateComesFromTheList) {
    std::vector<uint8_t> log;
    for (int i = 0; i < 26; ++i) testing::AppendRecord(log, {});
    testing::WriteFile(dir / "quiet.qlog", log);
    chosen = QString::fromStdString((dir / "quiet.qlog").string());
    form.BitBtn1->click();
    form.ComboBox1->setCurrentIndex(3);  // "1"
    form.Edit1->setText(QString::fromStdString((dir / "quiet").string()));
    form.BitBtn2->click();
    EXPECT_EQ(Text(dir / "quiet.csv"),
              "time_sec;roll;pitch;yaw;\r\n0;0;0;0;\r\n1;0;0;0;\r\n2;0;0;0;\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "quiet.kml"));
}

// Here the log itself is named x.csv, and y.log is a hard link to it. In the second case y.csv is
// a free name and just the terminal output hits the log, yet the whole conversion is refused, and
// the folder check shows that y.csv was not made. A refusal is not damage, so salvage stays off.
TEST_F(ConverterWindowTest, AnOutputThatIsTheLogIsRefused) {
    const Bytes original = testing::ReadFile(fixtures / "flight.qlog");
    testing::WriteFile(dir / "x.csv", original);
    std::filesystem::create_hard_link(dir / "x.csv", dir / "y.log");
    chosen = QString::fromStdString((dir / "x.csv").string());
    form.BitBtn1->click();
    ASSERT_EQ(form.Label3->text(), "File Loaded");
    const std::vector<std::string> before = Names(dir);
    const std::pair<std::filesystem::path, QCheckBox*> cases[] = {
        {dir.path() / "." / "x", nullptr},  // x.csv through another path
        {dir / "y", form.c_log},            // the terminal text over a hard link
    };
    for (const auto& [base, box] : cases) {
        if (box != nullptr) box->click();
        form.Edit1->setText(QString::fromStdString(base.string()));
        form.BitBtn2->click();
        EXPECT_TRUE(form.Label3->text().startsWith("Refused: the output \""))
            << form.Label3->text().toStdString();
        EXPECT_FALSE(form.BitBtn3->isEnabled());
    }
    EXPECT_EQ(testing::ReadFile(dir / "x.csv"), original);
    EXPECT_EQ(Names(dir), before);
}

// The label shows both report lines joined by a newline. The CSV name is writable, but its old
// content must stay because the KML output cannot be made.
TEST_F(ConverterWindowTest, AFolderNamedLikeAnOutputLeavesTheOtherOutputsAlone) {
    testing::WriteFile(dir / "b.csv", {'O', 'L', 'D', '\n'});
    std::filesystem::create_directory(dir / "b.kml");
    chosen = QString::fromStdString((fixtures / "flight.qlog").string());
    form.BitBtn1->click();
    form.c_kml->click();
    form.Edit1->setText(QString::fromStdString((dir / "b").string()));
    form.BitBtn2->click();
    EXPECT_EQ(form.Label3->text().toStdString(),
              "Cannot write the output files; no file was changed\nCannot write file \"" +
                  (dir / "b.kml").string() + "\": it is a folder");
    EXPECT_EQ(Text(dir / "b.csv"), "OLD\n");
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"b.csv", "b.kml"}));
}

// Takes one damaged log through a normal run, a salvage and a second normal run. Record 4 starts
// at byte 4 * 15 = 60, so the normal run stops there with four lines, and salvage writes 12 - 1
// lost - 1 last = 10 to the same d.csv.
TEST_F(ConverterWindowTest, DamageIsReportedAndSalvageIsOffered) {
    Bytes log = test_files::AttitudeLog(12);
    log[4 * test_files::kAttitudeRecordSize] ^= 0x01;
    testing::WriteFile(dir / "d.qlog", log);
    chosen = QString::fromStdString((dir / "d.qlog").string());
    form.BitBtn1->click();
    EXPECT_EQ(form.Label3->text(), "File Loaded");
    form.Edit1->setText(QString::fromStdString((dir / "d").string()));

    form.BitBtn2->click();
    EXPECT_EQ(form.Label3->text(),
              "Damaged log: 4 records converted\nreadable part ends at byte 60; 120 bytes follow");
    EXPECT_EQ(Text(dir / "d.csv"),
              "time_sec;roll;pitch;yaw;\r\n0;0;0;0;\r\n0.1;0;0;0;\r\n0.2;0.1;0;0;\r\n0.3;0.2;0;0;"
              "\r\n");
    ASSERT_TRUE(form.BitBtn3->isEnabled());

    form.BitBtn3->click();
    EXPECT_EQ(form.Label3->text(),
              "Damaged log: 10 records converted around 1 damaged part\ndamaged part at byte 60: "
              "15 bytes skipped");
    const std::string csv = Text(dir / "d.csv");
    // One newline for the header and one for each of the ten lines.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + 10);
    EXPECT_FALSE(form.BitBtn3->isEnabled());

    // A whole log converts as before and offers nothing more.
    form.BitBtn2->click();
    // The second normal run stops at the damage again, so salvage is offered again. Loading
    // another file must withdraw the offer at once, before anything is processed, because it
    // belonged to the earlier log.
    EXPECT_TRUE(form.BitBtn3->isEnabled());
    chosen = QString::fromStdString((fixtures / "flight.qlog").string());
    form.BitBtn1->click();
    EXPECT_FALSE(form.BitBtn3->isEnabled());
    form.BitBtn2->click();
    EXPECT_EQ(form.Label3->text(), "Finished");
    EXPECT_FALSE(form.BitBtn3->isEnabled());
}

// Both loading and processing must turn the FIFO down by its type. Opening it would wait for a
// writer and freeze the window, which the guard reports at the end.
TEST_F(ConverterWindowTest, AFifoIsRefusedWithoutWaiting) {
    test_files::FifoGuard fifo(dir / "pipe.qlog");
    ASSERT_TRUE(fifo.made());
    chosen = QString::fromStdString(fifo.path().string());
    form.BitBtn1->click();
    EXPECT_EQ(form.Label3->text(), "Invalid file");
    form.BitBtn2->click();
    EXPECT_EQ(form.Label3->text(), "Invalid file");
    EXPECT_FALSE(fifo.Release()) << "the window blocked on the FIFO";
}

}  // namespace
}  // namespace sky::trace
