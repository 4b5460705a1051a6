/*
 * Paints lines and markers over the finished tiles in view pixels, with the painter, view and
 * scene all supplied by the caller. The path is walked from home point by point, and the last
 * pixel found is kept as the start of the next leg. A point the view gives no pixel for leaves
 * that start alone, so the line runs straight from the point before it to the point after it.
 */
#include "mission/map_drawing.h"

#include <QPainter>

namespace sky::console {

void DrawCrosshair(QPainter& p, const QColor& colour) {
    p.setPen(QPen(colour, 1));
    p.drawLine(map::kViewCentre, 0, map::kViewCentre, map::kViewSize - 1);
    p.drawLine(0, map::kViewCentre, map::kViewSize - 1, map::kViewCentre);
}

void DrawPath(QPainter& p, const TMapView& view, const TMapScene& scene,
              const TMapMarkers& markers) {
    const QPen lime(QColor(0, 255, 0), 1), red(QColor(255, 0, 0), 2);
    // A leg beyond the end of the flags counts as not low, so an empty or shorter list is allowed.
    auto low = [&](size_t leg) { return leg < scene.low_legs.size() && scene.low_legs[leg]; };
    std::optional<TPixel> last;
    auto visit = [&](TLatLon point, MarkerKind kind, bool low_leg) {
        const std::optional<TPixel> at = view.ViewPoint(point);
        if (!at) return;
        if (last) {
            p.setPen(low_leg ? red : lime);
            p.drawLine(last->x, last->y, at->x, at->y);
        }
        last = at;
        DrawMarker(p, markers[kind], *at);
    };
    visit(scene.home, MarkerKind::kHome, false);
    for (size_t k = 0; k < scene.path.size(); ++k) visit(scene.path[k], MarkerKind::kPoint, low(k));
    // With three path points, flags 0 to 2 belong to the legs ending at them and flag 3 is the way
    // home.
    if (!scene.path.empty() && low(scene.path.size())) {
        const auto from = view.ViewPoint(scene.path.back()), home = view.ViewPoint(scene.home);
        if (from && home) {
            p.setPen(red);
            p.drawLine(from->x, from->y, home->x, home->y);
        }
    }
    if (scene.target) {
        DrawMarker(p, markers[MarkerKind::kTarget], *view.ViewPoint(*scene.target, false));
    }
    if (scene.vehicle) {
        DrawMarker(p, markers[MarkerKind::kVehicle], *view.ViewPoint(*scene.vehicle, false));
    }
}

}  // namespace sky::console
