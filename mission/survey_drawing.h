#pragma once
// Drawing a survey area on the map: clicks add corners (3 to 50), a corner
// pressed and dragged follows the mouse, a press elsewhere pans the map as
// usual, and a right click ends the corners. Positions are the map area's
// pixels; the view turns them into latitude and longitude.

#include <cstddef>
#include <optional>
#include <vector>

#include "mission/map_view.h"

namespace sky::console {

namespace survey {
constexpr int kCornerGrabPx = 7;  // how near a press must be to take a corner
constexpr int kClickSlopPx = 4;   // movement that still counts as a click
}  // namespace survey

// Where a position lands in the map area, taking the shorter way round the
// world (a corner east of the 180 degree line stays beside one west of it).
TPixel SurveyViewPoint(const TMapView& view, TLatLon p);
// The position under a pixel of the map area.
TLatLon ViewPixelToLatLon(const TMapView& view, int x, int y);

class TSurveyDrawing {
public:
    enum class Stage {
        kIdle,
        kDrawing,  // clicks add corners
        kEditing,  // corners are ended; they can still be dragged
    };

    Stage stage() const { return stage_; }
    const std::vector<TLatLon>& corners() const { return corners_; }
    bool Active() const { return stage_ != Stage::kIdle; }

    void Start();
    void Cancel();
    // Right click: with 3 corners or more the drawing ends and the corners
    // stay for editing (true); with fewer the drawing is cancelled (false).
    bool End();

    // Left button pressed: true when it took a corner (the map must not pan).
    bool Press(const TMapView& view, int x, int y);
    // Moved with the left button held: true when a corner moved.
    bool Move(const TMapView& view, int x, int y);
    // Left button released: true when a corner was added (a click, not a
    // pan) or a drag ended.
    bool Release(const TMapView& view, int x, int y);

    std::optional<size_t> CornerAt(const TMapView& view, int x, int y) const;

private:
    Stage stage_ = Stage::kIdle;
    std::vector<TLatLon> corners_;
    std::optional<size_t> dragging_;
    std::optional<TPixel> pressed_;
    bool moved_ = false;
};

}  // namespace sky::console
