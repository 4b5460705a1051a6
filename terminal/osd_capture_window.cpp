/*
 * Shows the pictures an OsdCapture puts together and lets the user save the latest one. Each
 * payload goes to capture_; when that reports a finished frame, the decoded bits become image_,
 * and painting and saving work from that image alone. The path chooser and the error sink are
 * passed in, so saving can run without real dialogs.
 */
#include "terminal/osd_capture_window.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>

#include "console/board_commands.h"
#include "link/message_types.h"
#include "platform/centre_on_parent.h"
#include "platform/dialog_owner.h"
#include "platform/png_file.h"

namespace sky::console {
namespace {

// Both corners belong to the rectangle, so it is 614 - 12 + 1 = 603 pixels wide and 484 - 5 + 1 =
// 480 high: a picture row covers two window rows, a column about two and a half.
const QRect kPictureRect(QPoint(12, 5), QPoint(614, 484));  // stretched onto these pixels
constexpr QRgb kLit = qRgb(0xC0, 0xC0, 0xC0);
constexpr QRgb kDark = qRgb(0, 0, 0);

QImage PictureImage(const OsdPicture& picture) {
    QImage image(kOsdSide, kOsdSide, QImage::Format_RGB32);
    for (int y = 0; y < kOsdSide; ++y) {
        // Format_RGB32 stores a pixel as one 32-bit QRgb, so the row can be written as an array of
        // them.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < kOsdSide; ++x) line[x] = OsdPixelLit(picture, x, y) ? kLit : kDark;
    }
    return image;
}

}  // namespace

QString TForm11::ChoosePngFile(QWidget* parent) {
    return QFileDialog::getSaveFileName(DialogOwner(parent), QStringLiteral("Save picture"), QString(),
                                        QStringLiteral("PNG pictures (*.png)"));
}

void TForm11::ShowError(QWidget* parent, const QString& text) {
    QMessageBox::warning(DialogOwner(parent), QStringLiteral("Save picture"), text);
}

TForm11::TForm11(TLink& link, QWidget* parent, PathChooser choose_path, ErrorSink show_error)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint),
      link_(link),
      choose_path_(std::move(choose_path)),
      show_error_(std::move(show_error)) {
    setObjectName(QStringLiteral("TForm11"));
    setWindowTitle(QString::fromLatin1(kOsdCaptureTitle));
    setFixedSize(634, 482);
    CentreOnParentAtFirstShow(this);
}

void TForm11::OnOsdPiece(std::span<const uint8_t> payload) {
    if (const std::optional<OsdFrame> frame = capture_.AddPiece(payload)) ShowFrame(*frame);
}

void TForm11::ShowFrame(const OsdFrame& frame) {
    // A separate copy: decoding the next picture overwrites capture_.picture(), while image_
    // changes only here.
    image_ = PictureImage(capture_.picture());
    setWindowTitle(QString::fromStdString(OsdCaptureCaption(frame)));
    update();
}

void TForm11::paintEvent(QPaintEvent*) {
    if (image_.isNull()) return;
    QPainter painter(this);
    painter.drawImage(kPictureRect, image_);
}

void TForm11::closeEvent(QCloseEvent* event) {
    SendCommand(link_.builder, msg::kConfigWrite, {block::kOsdCapture, 0});
    QWidget::closeEvent(event);
}

void TForm11::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* save = menu.addAction(QStringLiteral("Save picture…"));
    save->setEnabled(!image_.isNull());
    // exec returns null when the menu is dismissed, which cannot equal save.
    if (menu.exec(event->globalPos()) == save) SavePictureClick();
}

void TForm11::SavePictureClick() {
    const QString path = choose_path_(this);
    if (path.isEmpty()) return;
    QString error;
    if (!SavePicture(path, &error)) show_error_(this, error);
}

bool TForm11::SavePicture(const QString& path, QString* error) const {
    if (image_.isNull()) {
        *error = QStringLiteral("No picture has arrived yet.");
        return false;
    }
    std::string reason;
    // The two-argument arg fills both places in one pass, so a "%2" inside the path is not taken
    // for the place of the reason.
    if (!SavePngFile(image_, path.toStdString(), &reason)) {
        *error =
            QStringLiteral("%1 could not be written: %2").arg(path, QString::fromStdString(reason));
        return false;
    }
    return true;
}

}  // namespace sky::console
