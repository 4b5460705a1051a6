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
    p.setPen(QPen(QColor(0, 255, 0), 1));
    std::optional<TPixel> last;
    auto visit = [&](TLatLon point, MarkerKind kind) {
        const std::optional<TPixel> at = view.ViewPoint(point);
        if (!at) return;
        if (last) p.drawLine(last->x, last->y, at->x, at->y);
        last = at;
        DrawMarker(p, markers[kind], *at);
    };
    visit(scene.home, MarkerKind::kHome);
    for (const TLatLon& point : scene.path) visit(point, MarkerKind::kPoint);
    if (scene.target) {
        DrawMarker(p, markers[MarkerKind::kTarget], *view.ViewPoint(*scene.target, false));
    }
    if (scene.vehicle) {
        DrawMarker(p, markers[MarkerKind::kVehicle], *view.ViewPoint(*scene.vehicle, false));
    }
}

}  // namespace sky::console
