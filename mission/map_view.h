#pragma once
// The map's projection (spherical Web Mercator, 256 * 2^zoom world pixels)
// and the view state: zoom, centre pixel and position, and mouse dragging.

#include <cstdint>
#include <optional>
#include <string>

#include "mission/lat_lon.h"

namespace sky::console {

struct TPixel {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const TPixel&) const = default;
};

namespace map {
constexpr int kMinZoom = 1;
constexpr int kMaxZoom = 20;
constexpr int kViewSize = 512;       // the map area is 512 x 512
constexpr int kViewCentre = 256;     // where the centre pixel is drawn
constexpr int32_t kFarLimit = 2048;  // points this far above or left are not drawn
}  // namespace map

// World size in pixels at a zoom level.
int64_t WorldSize(int zoom);

TPixel LatLonToPixel(double lat, double lon, int zoom);
TLatLon PixelToLatLon(double x, double y, int zoom);

class TMapView {
public:
    int zoom() const { return zoom_; }
    TPixel centre_pixel() const { return centre_pixel_; }
    TLatLon centre() const { return centre_; }

    // Centre on a position at the current zoom; shown at the next redraw.
    void CenterMapOn(TLatLon p);
    // Sets the centre position and pixel at once (the map opens on home).
    void SetCentre(TLatLon p);
    // Zoom clamped to 1..20; the centre position stays where it is.
    void SetZoom(int level);

    // Left button pressed, and moved while held (window coordinates).
    void MouseDown(int x, int y);
    void MouseMove(int x, int y);

    // The first steps of a redraw: the drag moves the centre pixel (x wraps
    // around the world, y stops at its edges) and the centre position follows.
    void ApplyDrag();

    // Where a position lands in the 512 x 512 area, or nullopt for a point
    // so far above or left of the centre that it is skipped.
    std::optional<TPixel> ViewPoint(TLatLon p, bool limit_distance = true) const;

    // "lat lon" with 7 significant digits each.
    std::string CentreText() const;

private:
    int zoom_ = 18;
    TPixel centre_pixel_ = LatLonToPixel(55.022862, 73.427853, 18);
    TLatLon centre_{55.022862, 73.427853};
    TPixel drag_point_;
    TPixel drag_total_;
};

}  // namespace sky::console
