/*
 * Converts between map-area pixels and positions, and turns mouse input into survey corners.
 * Corners are kept as latitude and longitude, so they hold their ground when the view pans or
 * zooms. Start opens the drawing; Press, Move and Release then form one gesture in that order, and
 * End passes on to editing.
 */
#include "mission/survey_drawing.h"

#include <cstdlib>

#include "mission/survey_pattern.h"

namespace sky::console {

TPixel SurveyViewPoint(const TMapView& view, TLatLon p) {
    const TPixel px = LatLonToPixel(p.lat, p.lon, view.zoom());
    const int64_t size = WorldSize(view.zoom());
    int64_t dx = int64_t{view.centre_pixel().x} - px.x;
    // In a world 1024 pixels wide, a centre at 1000 and a point at 20 give 980, which becomes -44:
    // the point lands 44 pixels right of the centre.
    if (dx > size / 2) dx -= size;
    if (dx < -size / 2) dx += size;
    const int64_t dy = int64_t{view.centre_pixel().y} - px.y;
    return {static_cast<int32_t>(map::kViewCentre - dx),
            static_cast<int32_t>(map::kViewCentre - dy)};
}

TLatLon ViewPixelToLatLon(const TMapView& view, int x, int y) {
    const int64_t size = WorldSize(view.zoom());
    int64_t wx = int64_t{view.centre_pixel().x} + x - map::kViewCentre;
    wx %= size;
    // The remainder of a negative number is negative in C++, so it is lifted back into the world.
    if (wx < 0) wx += size;
    const int64_t wy = int64_t{view.centre_pixel().y} + y - map::kViewCentre;
    return PixelToLatLon(static_cast<double>(wx), static_cast<double>(wy), view.zoom());
}

void TSurveyDrawing::Start() {
    stage_ = Stage::kDrawing;
    corners_.clear();
    dragging_.reset();
    pressed_.reset();
}

void TSurveyDrawing::Cancel() {
    stage_ = Stage::kIdle;
    corners_.clear();
    dragging_.reset();
    pressed_.reset();
}

bool TSurveyDrawing::End() {
    if (stage_ != Stage::kDrawing) return stage_ == Stage::kEditing;
    if (corners_.size() < survey::kMinCorners) {
        Cancel();
        return false;
    }
    stage_ = Stage::kEditing;
    dragging_.reset();
    pressed_.reset();
    return true;
}

std::optional<size_t> TSurveyDrawing::CornerAt(const TMapView& view, int x, int y) const {
    std::optional<size_t> best;
    // One more than the reach, so that a corner exactly 7 pixels away is still taken; on a tie the
    // earlier corner wins.
    int best_distance = survey::kCornerGrabPx + 1;
    for (size_t i = 0; i < corners_.size(); ++i) {
        const TPixel at = SurveyViewPoint(view, corners_[i]);
        const int distance = std::max(std::abs(at.x - x), std::abs(at.y - y));
        if (distance < best_distance) {
            best_distance = distance;
            best = i;
        }
    }
    return best;
}

bool TSurveyDrawing::Press(const TMapView& view, int x, int y) {
    if (!Active()) return false;
    dragging_ = CornerAt(view, x, y);
    pressed_ = TPixel{x, y};
    moved_ = false;
    return dragging_.has_value();
}

bool TSurveyDrawing::Move(const TMapView& view, int x, int y) {
    if (!pressed_) return false;
    if (std::abs(x - pressed_->x) > survey::kClickSlopPx ||
        std::abs(y - pressed_->y) > survey::kClickSlopPx) {
        // Stays set for the whole gesture: coming back to the start does not make a pan a click.
        moved_ = true;
    }
    if (!dragging_) return false;
    corners_[*dragging_] = ViewPixelToLatLon(view, x, y);
    return true;
}

bool TSurveyDrawing::Release(const TMapView& view, int x, int y) {
    if (!pressed_) return false;
    const bool was_dragging = dragging_.has_value();
    const bool click = !moved_;
    dragging_.reset();
    pressed_.reset();
    // A click on an existing corner ends here too, so it adds no second corner on top.
    if (was_dragging) return true;
    if (stage_ != Stage::kDrawing || !click || corners_.size() >= survey::kMaxCorners) return false;
    corners_.push_back(ViewPixelToLatLon(view, x, y));
    return true;
}

}  // namespace sky::console
