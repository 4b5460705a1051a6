// Draws the artificial horizon's two images into a folder (default "img"):
//   AH_top.bmp     300 x 300 instrument face; the colour of its pixel
//                  (120, 120) marks the window through which the strip shows.
//   AH_bottom.bmp  250 x 1000 horizon strip: sky above row 500, ground below,
//                  pitch marks 3.95 pixels per degree (0.395 per tenth).
// Run: QT_QPA_PLATFORM=offscreen horizon_images [folder]
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

constexpr int kStripWidth = 250;
constexpr int kStripHeight = 1000;
constexpr int kHorizonRow = 500;
constexpr double kPixelsPerDegree = 3.95;
constexpr int kFaceSize = 300;
constexpr QPoint kFaceCentre(150, 150);
constexpr int kWindowRadius = 110;
const QColor kKeyColour(255, 0, 255);

QFont LabelFont(int pixels) {
    QFont font("DejaVu Sans");
    font.setPixelSize(pixels);
    font.setBold(true);
    return font;
}

QImage DrawStrip() {
    QImage strip(kStripWidth, kStripHeight, QImage::Format_RGB32);
    QPainter p(&strip);
    QLinearGradient sky(0, 0, 0, kHorizonRow);
    sky.setColorAt(0, QColor(18, 70, 150));
    sky.setColorAt(1, QColor(110, 175, 235));
    p.fillRect(0, 0, kStripWidth, kHorizonRow, sky);
    QLinearGradient ground(0, kHorizonRow, 0, kStripHeight);
    ground.setColorAt(0, QColor(150, 95, 45));
    ground.setColorAt(1, QColor(70, 40, 15));
    p.fillRect(0, kHorizonRow, kStripWidth, kStripHeight - kHorizonRow, ground);

    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 2));
    p.drawLine(QPointF(0, kHorizonRow), QPointF(kStripWidth, kHorizonRow));

    // Pitch ladder every 2.5 degrees up to 90 each way, numbered every 10.
    p.setFont(LabelFont(11));
    const double centre = kStripWidth / 2.0;
    for (int quarter = -36; quarter <= 36; ++quarter) {
        if (quarter == 0) continue;
        const double degrees = quarter * 2.5;
        const double row = kHorizonRow - degrees * kPixelsPerDegree;
        const bool ten = quarter % 4 == 0;
        const bool five = quarter % 2 == 0;
        const double half = ten ? 34 : five ? 18 : 8;
        p.setPen(QPen(Qt::white, ten ? 2 : 1.3));
        p.drawLine(QPointF(centre - half, row), QPointF(centre + half, row));
        if (!ten) continue;
        const QString text = QString::number(std::abs(static_cast<int>(degrees)));
        const QRectF left(centre - half - 30, row - 8, 26, 16);
        const QRectF right(centre + half + 4, row - 8, 26, 16);
        p.drawText(left, Qt::AlignRight | Qt::AlignVCenter, text);
        p.drawText(right, Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    return strip;
}

QImage DrawFace() {
    QImage face(kFaceSize, kFaceSize, QImage::Format_RGB32);
    face.fill(QColor(45, 45, 48));
    QPainter p(&face);
    p.setRenderHint(QPainter::Antialiasing);

    // Bezel ring with the roll scale: marks at 0, 10, 20, 30, 45 and 60 degrees.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(25, 25, 27));
    p.drawEllipse(kFaceCentre, 140, 140);
    p.setBrush(QColor(200, 200, 205));
    p.drawEllipse(kFaceCentre, kWindowRadius + 3, kWindowRadius + 3);
    for (int a : {-60, -45, -30, -20, -10, 0, 10, 20, 30, 45, 60}) {
        const bool major = a == 0 || std::abs(a) == 30 || std::abs(a) == 60;
        const double rad = (a - 90) * std::numbers::pi / 180.0;
        const double inner = kWindowRadius + 5, outer = kWindowRadius + (major ? 22 : 14);
        p.setPen(QPen(Qt::white, major ? 3 : 2, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(kFaceCentre.x() + inner * std::cos(rad),
                           kFaceCentre.y() + inner * std::sin(rad)),
                   QPointF(kFaceCentre.x() + outer * std::cos(rad),
                           kFaceCentre.y() + outer * std::sin(rad)));
    }
    p.setPen(QColor(170, 170, 175));
    p.setFont(LabelFont(10));
    p.drawText(QRect(0, 268, kFaceSize, 16), Qt::AlignCenter, "ATTITUDE");

    // The window: the key colour, drawn without smoothing so that no blended
    // edge pixel is left in a colour near it.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(kKeyColour);
    p.drawEllipse(kFaceCentre, kWindowRadius, kWindowRadius);

    // The fixed aircraft symbol: two wing bars with a drop and a centre dot.
    const QColor symbol(255, 170, 0);
    const int cx = kFaceCentre.x(), cy = kFaceCentre.y();
    p.setBrush(symbol);
    for (int side : {-1, 1}) {
        const int tip = cx + side * 78, root = cx + side * 30;
        p.drawRect(QRect(QPoint(std::min(tip, root), cy - 2), QPoint(std::max(tip, root), cy + 2)));
        p.drawRect(QRect(QPoint(root - (side > 0 ? 0 : 4), cy - 2),
                         QPoint(root + (side > 0 ? 4 : 0), cy + 12)));
    }
    p.drawRect(QRect(cx - 3, cy - 3, 7, 7));
    // The fixed roll index at the top of the window.
    QPainterPath index;
    index.moveTo(cx, cy - kWindowRadius + 14);
    index.lineTo(cx - 8, cy - kWindowRadius + 2);
    index.lineTo(cx + 8, cy - kWindowRadius + 2);
    index.closeSubpath();
    p.drawPath(index);
    return face;
}

bool Save(const QImage& image, const QString& path) {
    if (image.convertToFormat(QImage::Format_RGB888).save(path, "BMP")) return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString("img"));
    if (!folder.exists() && !QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(folder.path()));
        return 1;
    }
    const QImage face = DrawFace();
    if (face.pixelColor(120, 120) != kKeyColour) {
        std::fprintf(stderr, "the face's pixel (120, 120) must hold the key colour\n");
        return 1;
    }
    bool ok = Save(face, folder.filePath("AH_top.bmp"));
    ok = Save(DrawStrip(), folder.filePath("AH_bottom.bmp")) && ok;
    return ok ? 0 : 1;
}
