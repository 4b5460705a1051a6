#pragma once
// What is drawn over the composed tiles: the crosshair at the centre, and
// the mission path from home with a marker per point, the navigation target
// and the vehicle.

#include <optional>
#include <vector>

#include "mission/map_markers.h"
#include "mission/map_view.h"

class QColor;
class QPainter;

namespace sky::console {

struct TMapScene {
    TLatLon home;
    std::vector<TLatLon> path;
    std::optional<TLatLon> target;  // absent while its position is not known
    std::optional<TLatLon> vehicle;
    // Per leg, too close to the terrain: leg k ends at path point k; one
    // more flag is the way back home, drawn only when it is too low.
    std::vector<bool> low_legs;
};

// A vertical and a horizontal line through the centre pixel (256, 256).
void DrawCrosshair(QPainter& p, const QColor& colour);

// DrawPath: home and the path points joined by a lime line, each with its
// marker; points 2048 or more pixels above or left of the centre are
// skipped; legs too close to the terrain are red. Then the target and the
// vehicle markers, wherever they are.
void DrawPath(QPainter& p, const TMapView& view, const TMapScene& scene,
              const TMapMarkers& markers);

}  // namespace sky::console
