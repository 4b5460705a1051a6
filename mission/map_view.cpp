/*
 * Converts between positions and world pixels and keeps the view's centre as both. Mouse moves
 * only add up in drag_total_; ApplyDrag moves the pixel by that sum and then derives the position
 * from it. SetCentre and SetZoom go the other way, from position to pixel.
 */
#include "mission/map_view.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/number_format.h"

namespace sky::console {
namespace {

// The latitude where the square Mercator world ends: v is about 0 there and about 1 at its
// negative. Without this limit, latitude 90 would make LatLonToPixel divide by zero.
constexpr double kMaxMercatorLat = 85.05112878;

int32_t ToPixel(double v, int64_t size) {
    return static_cast<int32_t>(std::clamp(v, 0.0, static_cast<double>(size - 1)));
}

}  // namespace

int64_t WorldSize(int zoom) { return int64_t{256} << zoom; }

TPixel LatLonToPixel(double lat, double lon, int zoom) {
    const double size = static_cast<double>(WorldSize(zoom));
    lat = std::clamp(lat, -kMaxMercatorLat, kMaxMercatorLat);
    lon = std::clamp(lon, -180.0, 180.0);
    double u = (lon + 180) / 360;
    double s = std::sin(lat * std::numbers::pi / 180);
    double v = 0.5 - std::log((1 + s) / (1 - s)) / (4 * std::numbers::pi);
    // At zoom 1 the world is 512 pixels wide: longitude 0 gives 256.5, cut to 256, and 180 gives
    // 512.5, held at 511.
    return {ToPixel(u * size + 0.5, WorldSize(zoom)), ToPixel(v * size + 0.5, WorldSize(zoom))};
}

TLatLon PixelToLatLon(double x, double y, int zoom) {
    const double size = static_cast<double>(WorldSize(zoom));
    x = std::clamp(x, 0.0, size - 1);
    y = std::clamp(y, 0.0, size - 1);
    double lon = 360 * (x / size - 0.5);
    double t = 0.5 - y / size;
    double lat = 90 - 360 * std::atan(std::exp(-t * 2 * std::numbers::pi)) / std::numbers::pi;
    return {lat, lon};
}

void TMapView::CenterMapOn(TLatLon p) { centre_pixel_ = LatLonToPixel(p.lat, p.lon, zoom_); }

void TMapView::SetCentre(TLatLon p) {
    centre_ = p;
    CenterMapOn(p);
}

void TMapView::SetZoom(int level) {
    zoom_ = std::clamp(level, map::kMinZoom, map::kMaxZoom);
    // Starts from the position, not from the old pixel, so repeated zooming adds up no rounding.
    centre_pixel_ = LatLonToPixel(centre_.lat, centre_.lon, zoom_);
}

void TMapView::MouseDown(int x, int y) { drag_point_ = {x, y}; }

void TMapView::MouseMove(int x, int y) {
    drag_total_.x += x - drag_point_.x;
    drag_total_.y += y - drag_point_.y;
    drag_point_ = {x, y};
}

void TMapView::ApplyDrag() {
    const int64_t size = WorldSize(zoom_);
    int64_t x = int64_t{centre_pixel_.x} - drag_total_.x;
    int64_t y = int64_t{centre_pixel_.y} - drag_total_.y;
    drag_total_ = {};
    // At zoom 1, x = 10 dragged right by 30 gives -20, which wraps to 492. The remainder of a
    // negative number is not positive in C++, hence the added size.
    x %= size;
    if (x < 0) x += size;
    centre_pixel_ = {static_cast<int32_t>(x),
                     static_cast<int32_t>(std::clamp<int64_t>(y, 0, size - 1))};
    centre_ = PixelToLatLon(centre_pixel_.x, centre_pixel_.y, zoom_);
}

std::optional<TPixel> TMapView::ViewPoint(TLatLon p, bool limit_distance) const {
    TPixel px = LatLonToPixel(p.lat, p.lon, zoom_);
    int32_t dx = centre_pixel_.x - px.x;
    int32_t dy = centre_pixel_.y - px.y;
    if (limit_distance && (dx >= map::kFarLimit || dy >= map::kFarLimit)) return std::nullopt;
    // A point 10 pixels right of the centre has dx = -10 and lands at x = 266.
    return TPixel{map::kViewCentre - dx, map::kViewCentre - dy};
}

std::string TMapView::CentreText() const {
    return FormatGeneral(centre_.lat, 7) + " " + FormatGeneral(centre_.lon, 7);
}

}  // namespace sky::console
