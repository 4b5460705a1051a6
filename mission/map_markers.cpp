/*
 * Gives each marker kind a picture and draws it standing on its point. The constructor fills all
 * four places with drawn pins, so the markers can be used before Load; Load then replaces each
 * place with the double-size file, the plain file or the pin again, in that order of preference.
 */
#include "mission/map_markers.h"

#include <QDir>
#include <QPainter>
#include <QPainterPath>

#include "base/file_io.h"
#include "mission/map_view.h"

namespace sky::console {
namespace {

struct MarkerFile {
    const char* name;
    QColor fallback_colour;
};

constexpr int kMarkerKinds = 4;
constexpr uint64_t kMaxMarkerBytes = 1 << 20;  // a marker is a small picture
// The order must match MarkerKind, because a row's index here is also the index of its picture in
// images_.
const MarkerFile kMarkerFiles[kMarkerKinds] = {
    {"_home.png", QColor(255, 255, 255)},
    {"_marker.png", QColor(255, 210, 0)},
    {"_target.png", QColor(255, 40, 40)},
    {"_vehicle.png", QColor(0, 200, 255)},
};

// A 12 x 16 pin with its point at the bottom centre.
QImage FallbackPin(const QColor& colour) {
    QImage pin(12, 16, QImage::Format_ARGB32_Premultiplied);
    pin.fill(Qt::transparent);
    QPainter p(&pin);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.moveTo(6, 15.5);
    // Qt counts angles counterclockwise from three o'clock, so the arc starts at the lower right,
    // goes 300 degrees over the top and ends at the lower left. The tip joins both ends.
    shape.arcTo(QRectF(1, 1, 10, 10), -60, 300);
    shape.closeSubpath();
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(colour);
    p.drawPath(shape);
    return pin;
}

QImage ReadMarker(const QString& path) {
    std::string error;
    const auto bytes = ReadRegularFile(path.toStdString(), kMaxMarkerBytes, &error);
    // Stays null both when the file cannot be read and when its bytes are not a PNG; Load treats
    // the two alike.
    QImage image;
    if (bytes) image.loadFromData(bytes->data(), static_cast<int>(bytes->size()), "PNG");
    return image;
}

}  // namespace

TMapMarkers::TMapMarkers() {
    for (int i = 0; i < kMarkerKinds; ++i)
        images_[i] = FallbackPin(kMarkerFiles[i].fallback_colour);
}

QStringList TMapMarkers::Load(const QString& folder) {
    QStringList missing;
    for (int i = 0; i < kMarkerKinds; ++i) {
        const QString path = QDir(folder).filePath(QString::fromLatin1(kMarkerFiles[i].name));
        // A picture with twice the pixels ("_home@2x.png") is taken when there
        // is one: sharp at 200 %.
        QString high = path;
        // The suffix goes in before the four characters of ".png".
        high.insert(high.size() - 4, QStringLiteral("@2x"));
        QImage image = ReadMarker(high);
        if (!image.isNull()) {
            image.setDevicePixelRatio(2.0);
        } else {
            image = ReadMarker(path);
        }
        if (image.isNull()) {
            missing << path;
            images_[i] = FallbackPin(kMarkerFiles[i].fallback_colour);
        } else {
            const qreal ratio = image.devicePixelRatio();
            images_[i] = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            images_[i].setDevicePixelRatio(ratio);
        }
    }
    return missing;
}

void DrawMarker(QPainter& p, const QImage& marker, TPixel at) {
    // In logical pixels: a marker of twice the pixels covers the same place.
    const QSize size = marker.deviceIndependentSize().toSize();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // A 12 x 16 marker for the point (100, 200) is drawn from (94, 184).
    p.drawImage(at.x - size.width() / 2, at.y - size.height(), marker);
}

}  // namespace sky::console
