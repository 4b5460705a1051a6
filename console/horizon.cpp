/*
 * Draws the instrument in two stages that share canvas_. DrawAttitude paints the turned and
 * shifted strip onto the canvas and remembers the attitude; Compose then stacks canvas, reference
 * line and face into instrument_, which HorizonView::paintEvent copies to the screen. Until Load
 * has succeeded, both stages return at once and the view shows its missing text instead. A change
 * of pixel ratio remakes both pictures and runs the two stages again.
 */
#include "console/horizon.h"

#include <QDir>
#include <QPainter>
#include <QtMath>
#include <cmath>
#include <numbers>

#include "platform/display_theme.h"

namespace sky::console {
namespace {

constexpr QPoint kCanvasOrigin(25, 25);
constexpr QPoint kFaceKeyPixel(120, 120);

// The face's key colour marks the window onto the canvas.
QImage WithKeyTransparent(const QImage& face) {
    QImage out = face.convertToFormat(QImage::Format_ARGB32);
    // A face too small to contain the key pixel yields no key colour, so no pixel is made
    // transparent.
    if (!out.valid(kFaceKeyPixel)) return out;
    const QRgb key = out.pixel(kFaceKeyPixel);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            if (line[x] == key) line[x] = qRgba(0, 0, 0, 0);
        }
    }
    return out;
}

}  // namespace

int HorizonRollDegrees(int16_t roll) { return roll / 10; }

// A pitch of 100 (10 degrees) gives 39.5 - 500 = -460.5, truncated to -460.
int HorizonStripOffset(int16_t pitch) {
    return static_cast<int>(std::trunc(static_cast<long double>(pitch) * 0.395L - 500.0L));
}

// The signs of the sine turn the strip counterclockwise on the screen for a positive roll, since y
// grows downwards. A roll of 455 becomes 45 whole degrees. The origin lands on the canvas centre,
// so the strip is placed relative to it.
QTransform HorizonTransform(int16_t roll) {
    const float a =
        static_cast<float>(HorizonRollDegrees(roll)) * 2.0f * std::numbers::pi_v<float> / 360.0f;
    const float c = std::cos(a), s = std::sin(a);
    const double centre = THorizon::kCanvasSize / 2.0;
    return QTransform(c, -s, s, c, centre, centre);
}

THorizon::THorizon() { SetPixelRatio(1.0); }

void THorizon::SetPixelRatio(qreal ratio) {
    ratio_ = ratio > 0 ? ratio : 1.0;
    const int side = qCeil(kCanvasSize * ratio_);
    canvas_ = QImage(side, side, QImage::Format_RGB32);
    canvas_.setDevicePixelRatio(ratio_);
    canvas_.fill(Qt::black);
    // The constructor gets here before any image is loaded: it leaves a black canvas but no
    // instrument picture.
    if (!available_) return;
    const QSize face = top_.size();
    instrument_ =
        QImage(qCeil(face.width() * ratio_), qCeil(face.height() * ratio_), QImage::Format_RGB32);
    instrument_.setDevicePixelRatio(ratio_);
    instrument_.fill(Qt::black);
    DrawAttitude(roll_, pitch_);
    Compose();
}

QString THorizon::Load(const QString& folder) {
    available_ = false;
    const QDir dir(folder);
    QImage top(dir.filePath(kTopFile));
    if (top.isNull()) return dir.filePath(kTopFile);
    QImage bottom(dir.filePath(kBottomFile));
    if (bottom.isNull()) return dir.filePath(kBottomFile);
    // Both files are read before either replaces a stored image, so a failure leaves no mixed
    // pair.
    top_ = WithKeyTransparent(top);
    bottom_ = bottom.convertToFormat(QImage::Format_RGB32);
    available_ = true;
    roll_ = pitch_ = 0;
    SetPixelRatio(ratio_);
    return {};
}

void THorizon::DrawAttitude(int16_t roll, int16_t pitch) {
    if (!available_) return;
    roll_ = roll;
    pitch_ = pitch;
    // Not cleared: the 1000-pixel strip covers the canvas at any realistic pitch.
    QPainter p(&canvas_);
    p.setRenderHint(QPainter::SmoothPixmapTransform, ratio_ != 1.0);
    p.setTransform(HorizonTransform(roll));
    p.drawImage(QPoint(-kCanvasSize / 2, HorizonStripOffset(pitch)), bottom_);
}

void THorizon::Compose() {
    if (!available_) return;
    QPainter p(&instrument_);
    p.setRenderHint(QPainter::SmoothPixmapTransform, ratio_ != 1.0);
    // The face goes on last, so the canvas and the line show only through its transparent pixels.
    p.drawImage(kCanvasOrigin, canvas_);
    p.setPen(QPen(Qt::black, ThemeLineWidth()));
    p.drawLine(20, 150, 249, 150);
    p.drawImage(0, 0, top_);
}

HorizonView::HorizonView(THorizon& horizon, QWidget* parent) : QWidget(parent), horizon_(horizon) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void HorizonView::SetMissingText(const QString& text) {
    missing_ = text;
    update();
}

void HorizonView::SetStaleText(const QString& text) {
    if (text == stale_) return;
    stale_ = text;
    update();
}

QSize HorizonView::sizeHint() const {
    return horizon_.available() ? horizon_.instrument().deviceIndependentSize().toSize()
                                : QSize(300, 300);
}

void HorizonView::paintEvent(QPaintEvent*) {
    if (horizon_.pixel_ratio() != devicePixelRatioF()) horizon_.SetPixelRatio(devicePixelRatioF());
    QPainter p(this);
    if (horizon_.available()) {
        if (stale_.isEmpty()) {
            p.drawImage(0, 0, horizon_.instrument());
            return;
        }
        p.drawImage(0, 0, horizon_.instrument().convertToFormat(QImage::Format_Grayscale8));
        // With a font height of 16 in a view 300 high, the band covers 252 to 284, one text line
        // clear of the bottom edge.
        const QRect band(0, height() - 3 * fontMetrics().height(), width(), 2 * fontMetrics().height());
        p.fillRect(band, palette().color(QPalette::Window));
        p.setPen(palette().color(QPalette::Disabled, QPalette::WindowText));
        p.drawText(band, Qt::AlignCenter, stale_);
        return;
    }
    p.fillRect(rect(), palette().color(QPalette::Window));
    p.setPen(palette().color(QPalette::WindowText));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.drawText(rect().adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap, missing_);
}

}  // namespace sky::console
