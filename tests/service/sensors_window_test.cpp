// The raw sensor and debug windows fed through the link, as the station
// routes the board's messages to them.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <bit>

#include "link/capture_port.h"
#include "link/message_types.h"
#include "service/debug_windows.h"
#include "service/raw_sensors_window.h"

namespace sky::console {
namespace {

using Bytes = std::vector<uint8_t>;

// Lowest byte first: 2.5f is 0x40200000 and becomes 00 00 20 40.
void PutFloat(Bytes& out, float v) {
    const uint32_t bits = std::bit_cast<uint32_t>(v);
    for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(bits >> (8 * b)));
}

// Joins frames end to end, because the capture port hands back everything sent as one run of
// bytes.
Bytes Frames(std::initializer_list<Bytes> frames) {
    Bytes all;
    for (const Bytes& f : frames) all.insert(all.end(), f.begin(), f.end());
    return all;
}

// Takes the place of the station: it listens to the link's events and passes them to the windows.
// The link is declared before the windows that hold a reference to it, so it is built first and
// destroyed after them.
class ServiceWindowsTest : public ::testing::Test, private LinkEvents {
protected:
    ServiceWindowsTest() {
        link.builder.SetPort(&port);
        link.flags.connected = true;
        link.SetEvents(this);
    }
    // Runs before the members are destroyed, so the link no longer points at this fixture while
    // the windows and the link go away.
    ~ServiceWindowsTest() override { link.SetEvents(nullptr); }

    void Receive(uint8_t type, const Bytes& payload) { link.Feed(EncodeFrame(type, payload)); }
    // The payload is the block id and nine 16-bit readings, 1 + 9 * 2 = 19 bytes, high byte first.
    // An x of -8 gives FF F8 in bytes 1 and 2; the other readings stay 0.
    void ReceiveGyroX(int16_t x) {
        Bytes p(19, 0);
        p[0] = block::kRawSensors;
        p[1] = static_cast<uint8_t>(static_cast<uint16_t>(x) >> 8);
        p[2] = static_cast<uint8_t>(x);
        Receive(msg::kConfigBlock, p);
    }

    TLink link;
    CapturePort port;
    QStringList errors;
    TForm6 raw{link};
    TForm8 debug;
    // Collects the error texts in a list in place of showing them, so a test can count and compare
    // them.
    TForm9 settings{link, nullptr, [this](QWidget*, const QString& text) { errors << text; }};

private:
    // The payload goes unused: the window reads the telemetry, which the link has already filled
    // from this block. Other block ids are passed over.
    void OnConfigBlock(uint8_t id, Payload) override {
        if (id == block::kRawSensors) raw.OnRawSample(link.telemetry);
    }
    void OnDebugValues(Payload p) override { debug.OnDebugValues(p); }
    void OnDebugSettings(Payload p) override { settings.OnDebugSettings(p); }
};

// The labels are looked up by object name, so renaming one in the window breaks this test. The
// null check must stop the test, as the next line uses the pointer.
TEST_F(ServiceWindowsTest, RawWindowStartsHiddenWithZeros) {
    EXPECT_EQ(raw.windowTitle(), "Raw sensors data");
    EXPECT_TRUE(raw.isHidden());
    EXPECT_TRUE(raw.windowFlags() & Qt::WindowStaysOnTopHint);
    for (int n : {7, 8, 9, 10, 11, 12, 14, 15, 16, 17, 18, 19, 26, 27, 28, 29, 30, 31}) {
        auto* label = raw.findChild<QLabel*>(QStringLiteral("Label%1").arg(n));
        ASSERT_NE(label, nullptr) << n;
        EXPECT_EQ(label->text(), "0") << n;
    }
    EXPECT_EQ(raw.Button1->text(), "Stop and Close");
}

// The first sample also brings up the hidden window. The noise goes from 100 / 4 = 25 to 3 * 25 /
// 4 = 18 when the reading stands still.
TEST_F(ServiceWindowsTest, RawSamplesShowValuesAndNoise) {
    ReceiveGyroX(100);
    EXPECT_TRUE(raw.isVisible());
    EXPECT_EQ(raw.findChild<QLabel*>("Label7")->text(), "100");
    EXPECT_EQ(raw.findChild<QLabel*>("Label10")->text(), "25");
    ReceiveGyroX(100);
    EXPECT_EQ(raw.findChild<QLabel*>("Label10")->text(), "18");
    EXPECT_EQ(raw.findChild<QLabel*>("Label31")->text(), "0");
}

// Closing by the title bar sends nothing to the board, and the next sample opens the window again.
// Noise of 18 shows that the filter kept its state; a fresh one would show 25 again.
TEST_F(ServiceWindowsTest, TitleBarCloseKeepsTheStreamAndTheNoise) {
    ReceiveGyroX(100);
    raw.close();
    EXPECT_TRUE(port.Take().empty());
    ReceiveGyroX(100);
    EXPECT_TRUE(raw.isVisible());
    EXPECT_EQ(raw.findChild<QLabel*>("Label10")->text(), "18");
}

// Unlike the title bar, the button also tells the board to stop, by writing 0 to the raw sensor
// block.
TEST_F(ServiceWindowsTest, StopAndCloseStopsTheStream) {
    ReceiveGyroX(-8);
    raw.Button1->click();
    EXPECT_TRUE(raw.isHidden());
    EXPECT_EQ(port.Take(), EncodeFrame(msg::kConfigWrite, {block::kRawSensors, 0}));
}

// Each message replaces the whole memo, including its initial text. A count above the bytes shows
// just the whole values, and a count of 0 leaves the memo empty.
TEST_F(ServiceWindowsTest, DebugMemoHoldsOnlyTheLatestValues) {
    EXPECT_EQ(debug.windowTitle(), "Debug");
    EXPECT_EQ(debug.Memo1->toPlainText(), "Memo1");
    Bytes two{2};
    PutFloat(two, 1.0f);
    PutFloat(two, 2.5f);
    Receive(msg::kDebugValues, two);
    EXPECT_EQ(debug.Memo1->toPlainText(), "a1=1\na2=2.5");

    Bytes cut{9};  // claims nine values, carries one and a half
    PutFloat(cut, -0.5f);
    cut.insert(cut.end(), {1, 2});
    Receive(msg::kDebugValues, cut);
    EXPECT_EQ(debug.Memo1->toPlainText(), "a1=-0.5");

    Receive(msg::kDebugValues, {0});
    EXPECT_EQ(debug.Memo1->toPlainText(), "");
}

TEST_F(ServiceWindowsTest, DebugSettingsShowTheBoardsBlock) {
    for (QLineEdit* e : {settings.Edit1, settings.Edit2, settings.Edit3}) EXPECT_EQ(e->text(), "0");
    Bytes block{};
    for (float v : {11.5f, 0.1f, -2.0f}) PutFloat(block, v);
    Receive(msg::kDebugSettings, block);
    EXPECT_EQ(settings.Edit1->text(), "11.5");
    EXPECT_EQ(settings.Edit2->text(), "0.100000001490116");
    EXPECT_EQ(settings.Edit3->text(), "-2");
}

// Each press reads the boxes again, so the step of 10 applies to the typed 1.5 and does not add
// up: two presses send 11.5 twice. The minus button sends 1.5 - 10 = -8.5, and Button1 asks for
// the board's block with an empty payload.
TEST_F(ServiceWindowsTest, ButtonsSendTheEditedBlock) {
    settings.Edit1->setText("1.5");
    const Bytes plus{0x00, 0x00, 0x38, 0x41, 0, 0, 0, 0, 0, 0, 0, 0};
    const Bytes minus{0x00, 0x00, 0x08, 0xC1, 0, 0, 0, 0, 0, 0, 0, 0};  // -8.5
    const Bytes write{0x00, 0x00, 0xC0, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0};  // 1.5
    settings.Button3->click();
    settings.Button3->click();  // no report in between: value 1 + 10 again
    settings.Button4->click();
    settings.Button2->click();
    settings.Button1->click();
    EXPECT_EQ(port.Take(), Frames({EncodeFrame(msg::kDebugSettingsWrite, plus),
                                   EncodeFrame(msg::kDebugSettingsWrite, plus),
                                   EncodeFrame(msg::kDebugSettingsWrite, minus),
                                   EncodeFrame(msg::kDebugSettingsWrite, write),
                                   EncodeFrame(msg::kRequestDebugSettings, {})}));
    EXPECT_EQ(settings.Edit1->text(), "1.5");  // only the board's report changes the boxes
    EXPECT_TRUE(errors.isEmpty());
}

// Each of the three sending buttons parses the boxes first and gives up at the third one, so there
// are three equal errors and no frame. Button1 is left out because it sends a request without the
// boxes' values.
TEST_F(ServiceWindowsTest, ABoxWithoutANumberSendsNothing) {
    settings.Edit1->setText("7");
    settings.Edit3->setText("seven");
    for (QPushButton* b : {settings.Button2, settings.Button3, settings.Button4}) b->click();
    EXPECT_TRUE(port.Take().empty());
    EXPECT_EQ(errors, QStringList(3, "'seven' is not a valid floating point value"));
    EXPECT_EQ(settings.block().value(0), 7.0f);  // parsed before the failing box
}

}  // namespace
}  // namespace sky::console
