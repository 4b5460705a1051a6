#pragma once
// The four map markers: home, path point, navigation target and vehicle,
// read from PNG files with transparency. Until they are read, and for a file
// that cannot be read, a small built-in shape of the marker's colour stands
// in, so the map always draws every marker.

#include <QImage>
#include <QStringList>
#include <array>

class QPainter;

namespace sky::console {

struct TPixel;

enum class MarkerKind { kHome, kPoint, kTarget, kVehicle };

class TMapMarkers {
public:
    TMapMarkers();

    // Reads "_home.png", "_marker.png", "_target.png" and "_vehicle.png" from
    // the folder; returns the paths of those that could not be read.
    QStringList Load(const QString& folder);

    const QImage& operator[](MarkerKind kind) const { return images_[static_cast<int>(kind)]; }

private:
    std::array<QImage, 4> images_;
};

// Draws a marker with its bottom centre on the point.
void DrawMarker(QPainter& p, const QImage& marker, TPixel at);

}  // namespace sky::console
