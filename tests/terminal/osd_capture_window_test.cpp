// The OSD capture window fed through the link with pictures compressed as
// the board sends them, and with the simulated board's own stream.

#include "terminal/osd_capture_window.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include "boardsim/osd_picture.h"
#include "boardsim/simulated_board.h"
#include "link/capture_port.h"
#include "link/message_types.h"
#include "tests/support/temp_folder.h"

namespace sky::console {
namespace {

using Bytes = std::vector<uint8_t>;
// The most picture data one piece carries; the last piece of a picture may be shorter.
constexpr size_t kPieceBytes = 200;
const QRgb kSilver = qRgb(0xC0, 0xC0, 0xC0);

// Diagonal lines and a solid block: long runs and single bytes both.
sim::OsdPicture TestPicture() {
    sim::OsdPicture p{};
    for (int y = 0; y < kOsdSide; ++y) {
        // One lit pixel per row, moving 9 to the right with each row until the row's bytes are
        // used up: row 9 sets 0x40 in byte 9, which is pixel 73.
        p[y * kOsdRowBytes + (y % kOsdRowBytes)] = static_cast<uint8_t>(0x80 >> (y % 8));
        if (y >= 100 && y < 120) std::fill_n(p.begin() + y * kOsdRowBytes + 10, 10, 0xFF);
    }
    // The compressor has to mark such a byte as data, or the window would take it for the start of
    // a run and draw the rest wrongly.
    p[5] = 0xFE;  // a data byte equal to the run mark
    return p;
}

// Pieces take the real way in: they are framed, fed to the link, and come back through OnOsdPiece,
// which hands them to the form. The form finishes a picture when a piece with offset 0 arrives, so
// a test sends its pieces and then calls NextPictureBegins() before it looks at the result.
class OsdCaptureWindowTest : public ::testing::Test, private LinkEvents {
protected:
    OsdCaptureWindowTest() {
        link.builder.SetPort(&port);
        link.flags.connected = true;
        link.SetEvents(this);
    }
    // Detached first, because the form is destroyed before the link and no event may reach it
    // after that.
    ~OsdCaptureWindowTest() override { link.SetEvents(nullptr); }

    void ReceivePiece(size_t offset, std::span<const uint8_t> bytes) {
        // The offset goes ahead of the data, high byte first: 400 is sent as 0x01, 0x90.
        Bytes p{static_cast<uint8_t>(offset >> 8), static_cast<uint8_t>(offset)};
        p.insert(p.end(), bytes.begin(), bytes.end());
        link.Feed(EncodeFrame(msg::kOsdPiece, p));
    }
    // The picture's pieces as the board cuts them.
    void ReceivePicture(const Bytes& compressed) {
        // 450 bytes, for example, go out as 200 at offset 0, 200 at 200 and 50 at 400.
        for (size_t at = 0; at < compressed.size(); at += kPieceBytes) {
            const size_t n = std::min(kPieceBytes, compressed.size() - at);
            ReceivePiece(at, std::span<const uint8_t>(compressed).subspan(at, n));
        }
    }
    // Offset 0 without data closes the picture collected so far and adds nothing to the new one.
    void NextPictureBegins() { ReceivePiece(0, {}); }
    QString Caption(size_t bytes, const char* check) {
        return QStringLiteral("Talvane Q OSD capture: %1 bytes, CRC %2").arg(bytes).arg(check);
    }

    TLink link;
    CapturePort port;
    QStringList errors;
    QString chosen;
    // Declared after the link and the fields its callbacks use. `chosen` is read when the form
    // asks for a path, and an empty one means the user cancelled.
    TForm11 form{link, nullptr, [this](QWidget*) { return chosen; },
                 [this](QWidget*, const QString& text) { errors << text; }};

private:
    void OnOsdPiece(Payload p) override { form.OnOsdPiece(p); }
};

void ExpectShows(const QImage& image, const sim::OsdPicture& picture) {
    // The sizes must agree before pixels are read. A failure here leaves this helper, not the
    // calling test.
    ASSERT_EQ(image.size(), QSize(kOsdSide, kOsdSide));
    // Wrong pixels are counted and reported once, so a broken picture does not print a failure per
    // pixel.
    int wrong = 0;
    for (int y = 0; y < kOsdSide; ++y) {
        for (int x = 0; x < kOsdSide; ++x) {
            // The highest bit is the leftmost pixel: x = 10 is in byte 1 under the mask 0x80 >> 2
            // = 0x20.
            const bool lit = picture[y * kOsdRowBytes + x / 8] & (0x80 >> (x % 8));
            wrong += image.pixel(x, y) != (lit ? kSilver : qRgb(0, 0, 0));
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(OsdCaptureWindowTest, StartsEmptyWithItsTitle) {
    EXPECT_EQ(form.objectName(), "TForm11");
    EXPECT_EQ(form.windowTitle(), "Talvane Q OSD capture");
    EXPECT_EQ(form.size(), QSize(634, 482));
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(form.image().isNull());
}

TEST_F(OsdCaptureWindowTest, APictureShowsWhenTheNextOneBegins) {
    const sim::OsdPicture picture = TestPicture();
    const Bytes compressed = sim::CompressOsd(picture);
    // With a single piece the test would not show that pieces are put together.
    ASSERT_GT(compressed.size(), kPieceBytes);
    ReceivePicture(compressed);
    // Its first piece finished the empty picture collected before it.
    EXPECT_EQ(form.windowTitle(), Caption(0, "fail"));
    NextPictureBegins();
    EXPECT_EQ(form.windowTitle(), Caption(compressed.size(), "OK"));
    ExpectShows(form.image(), picture);
}

TEST_F(OsdCaptureWindowTest, AWrongCheckIsReportedAndThePictureStillDrawn) {
    const sim::OsdPicture picture = TestPicture();
    Bytes compressed = sim::CompressOsd(picture);
    // The stream ends with its check, so one flipped bit there spoils the CRC and leaves the
    // picture's own data whole.
    compressed.back() ^= 0x01;
    ReceivePicture(compressed);
    NextPictureBegins();
    EXPECT_EQ(form.windowTitle(), Caption(compressed.size(), "fail"));
    ExpectShows(form.image(), picture);
}

TEST_F(OsdCaptureWindowTest, BadPiecesShowWhatArrived) {
    struct Case {
        const char* name;
        std::function<void()> send;
        size_t bytes;  // count in the caption
    };
    const Bytes compressed = sim::CompressOsd(TestPicture());
    const std::span<const uint8_t> c(compressed);
    // The cases share one form. Each starts with a piece at offset 0, which drops what the case
    // before left behind.
    const Case cases[] = {
        {"only the first piece", [&] { ReceivePiece(0, c.first(kPieceBytes)); }, kPieceBytes},
        {"a piece without a whole offset is ignored",
         [&] {
             ReceivePiece(0, c.first(10));
             link.Feed(EncodeFrame(msg::kOsdPiece, {0x00}));
         },
         10},
        {"a piece reaching past the kept bytes",
         [&] {
             // The caption counts what was received, not what could be kept: 10 + 200 = 210,
             // although the second piece lies too far out.
             ReceivePiece(0, c.first(10));
             ReceivePiece(4000, c.first(kPieceBytes));
         },
         10 + kPieceBytes},
    };
    for (const Case& test : cases) {
        test.send();
        NextPictureBegins();
        EXPECT_EQ(form.windowTitle(), Caption(test.bytes, "fail")) << test.name;
        // A stream that breaks off still gives a picture from the part that arrived.
        EXPECT_FALSE(form.image().isNull()) << test.name;
    }
}

TEST_F(OsdCaptureWindowTest, ShowsTheSimulatedBoardsPicture) {
    sim::SimulatedBoard board;
    board.Receive(EncodeFrame(msg::kConfigWrite, {block::kOsdCapture, 1}));
    // One picture would not be enough: its caption appears when the following one begins.
    board.Advance(2500);  // a few pictures at one a second
    link.Feed(board.TakeOutput());
    // The byte count is left open, since it depends on how well the board's picture compresses.
    const QRegularExpression caption("^Talvane Q OSD capture: (\\d+) bytes, CRC OK$");
    const QRegularExpressionMatch match = caption.match(form.windowTitle());
    ASSERT_TRUE(match.hasMatch()) << form.windowTitle().toStdString();
    EXPECT_GT(match.captured(1).toInt(), 0);
    EXPECT_TRUE(form.image().pixelColor(0, 0).isValid());
}

TEST_F(OsdCaptureWindowTest, ThePictureIsStretchedOverTheWindow) {
    sim::OsdPicture lit;
    lit.fill(0xFF);
    ReceivePicture(sim::CompressOsd(lit));
    NextPictureBegins();
    const QImage shown = form.grab().toImage();
    // The corners and the middle of the drawn area, which spans columns 12 to 614 and rows 5 to
    // 481. The window is 482 high, so the picture reaches its last row; the points below lie one
    // pixel outside the other three edges.
    for (QPoint at : {QPoint(12, 5), QPoint(300, 240), QPoint(614, 481)}) {
        EXPECT_EQ(shown.pixel(at), kSilver) << at.x() << "," << at.y();
    }
    for (QPoint at : {QPoint(11, 240), QPoint(615, 240), QPoint(300, 4)}) {
        EXPECT_NE(shown.pixel(at), kSilver) << at.x() << "," << at.y();
    }
}

TEST_F(OsdCaptureWindowTest, ClosingStopsTheStream) {
    form.show();
    form.close();
    // The same setting that starts the capture in the simulated board's test, with 0 in place of
    // 1.
    EXPECT_EQ(port.Take(), EncodeFrame(msg::kConfigWrite, {block::kOsdCapture, 0}));
}

TEST_F(OsdCaptureWindowTest, SavesTheLastPictureAsPng) {
    test::TempFolder folder;
    chosen = QString::fromStdString(folder.File("osd.png"));
    // Nothing has been received, so the click must end in a message and must not leave an empty
    // file.
    form.SavePictureClick();
    EXPECT_EQ(errors, QStringList{"No picture has arrived yet."});
    EXPECT_FALSE(QFile::exists(chosen));

    const sim::OsdPicture picture = TestPicture();
    ReceivePicture(sim::CompressOsd(picture));
    NextPictureBegins();
    form.SavePictureClick();
    // The file may load in another pixel format; the conversion gives opaque 32-bit pixels that
    // compare with the qRgb values.
    ExpectShows(QImage(chosen).convertToFormat(QImage::Format_RGB32), picture);

    // The folder "missing" was not created, so the write fails, and the message has to name the
    // chosen path.
    chosen = QString::fromStdString(folder.File("missing/osd.png"));
    form.SavePictureClick();
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors[1].startsWith(chosen + " could not be written")) << errors[1].toStdString();

    chosen.clear();  // cancelled
    form.SavePictureClick();
    // Still the two earlier messages: cancelling is not an error.
    EXPECT_EQ(errors.size(), 2);
}

}  // namespace
}  // namespace sky::console
