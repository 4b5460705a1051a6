#pragma once
// Tile pictures for the map benchmarks, about the size and make of real ones.

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdint>
#include <vector>

namespace sky::bench {

inline std::vector<uint8_t> Encoded(const QImage& image, const char* format, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return {bytes.begin(), bytes.end()};
}

// Fields, patches and grain, about the size of a real satellite tile.
inline std::vector<uint8_t> SatellitePicture() {
    QRandomGenerator random(7);
    QImage image(256, 256, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(image.rect(), QColor(90, 110, 70));
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 150; ++i) {
        p.setBrush(
            QColor(60 + random.bounded(120), 70 + random.bounded(100), 40 + random.bounded(80)));
        p.drawRect(random.bounded(256), random.bounded(256), 8 + random.bounded(60),
                   8 + random.bounded(60));
    }
    p.end();
    for (int y = 0; y < 256; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < 256; ++x) {
            const int grain = random.bounded(25) - 12;
            const QRgb c = line[x];
            line[x] =
                qRgb(std::clamp(qRed(c) + grain, 0, 255), std::clamp(qGreen(c) + grain, 0, 255),
                     std::clamp(qBlue(c) + grain, 0, 255));
        }
    }
    return Encoded(image, "JPEG", 85);
}

// Roads and a name on a transparent ground, with a palette as the hybrid
// overlay's tiles have.
inline std::vector<uint8_t> OverlayPicture() {
    QImage image(256, 256, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 230, 120), 5));
    p.drawLine(0, 40, 256, 90);
    p.drawLine(120, 0, 150, 256);
    p.setPen(QPen(QColor(255, 255, 255, 200), 2));
    p.drawLine(0, 200, 256, 170);
    p.drawText(20, 150, QStringLiteral("Lenina street"));
    p.end();
    return Encoded(image.convertToFormat(QImage::Format_Indexed8), "PNG", -1);
}

}  // namespace sky::bench
