/*
 * Checks the conversion between positions and world pixels at a zoom level, and the view built on
 * it. The view holds a centre and a zoom; mouse moves only gather a drag, which ApplyDrag() turns
 * into a new centre once. Expected pixels are mostly worked out with the same projection
 * functions, so the fixed values of the first test carry the others.
 */
#include "mission/map_view.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sky::console {
namespace {

TEST(Projection, Cases) {
    struct Case {
        double lat, lon;
        int zoom;
        TPixel px;
    };
    // The world is 256 * 2^zoom pixels wide and results stop at its last pixel: 511 at zoom 1, and
    // 2047 at zoom 3 for the out-of-range longitude 400.
    const Case cases[] = {
        {0, 0, 1, {256, 256}},           {90, 0, 1, {256, 0}},   {-90, 0, 1, {256, 511}},
        {0, 180, 1, {511, 256}},         {0, -180, 1, {0, 256}}, {0, 400, 3, {2047, 1024}},
        {85.05112878, -180, 20, {0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LatLonToPixel(c.lat, c.lon, c.zoom), c.px) << c.lat << "," << c.lon;
    }
}

TEST(Projection, RoundTripIsWithinOnePixel) {
    TPixel px = LatLonToPixel(55.022862, 73.427853, 18);
    TLatLon back = PixelToLatLon(px.x, px.y, 18);
    TPixel again = LatLonToPixel(back.lat, back.lon, 18);
    EXPECT_LE(std::abs(again.x - px.x), 1);
    EXPECT_LE(std::abs(again.y - px.y), 1);
    // One pixel at zoom 18 near 55 N is about 0.35 m.
    EXPECT_LT(std::fabs(back.lat - 55.022862) * 111111, 0.6);
    EXPECT_LT(std::fabs(back.lon - 73.427853) * 111111 * std::cos(55.02 * M_PI / 180), 0.6);
    // Pixels outside the world are held to its edge: x = -5 gives the western limit and a huge y
    // the southern one.
    TLatLon corner = PixelToLatLon(-5, 1e12, 2);
    EXPECT_DOUBLE_EQ(corner.lon, -180);
    EXPECT_LT(corner.lat, -85);
}

TEST(MapView, ZoomIsClampedAndKeepsTheCentrePosition) {
    TMapView view;
    view.SetCentre({10, 20});
    const int levels[][2] = {{0, 1}, {-3, 1}, {5, 5}, {21, 20}, {18, 18}};
    for (const auto& l : levels) {
        view.SetZoom(l[0]);
        EXPECT_EQ(view.zoom(), l[1]);
        // The centre pixel must match a fresh projection of 10, 20 at each level, so rounding does
        // not build up over zoom changes.
        EXPECT_EQ(view.centre_pixel(), LatLonToPixel(10, 20, l[1]));
    }
}

TEST(MapView, DraggingRightMovesTheCentreLeftAtTheNextRedraw) {
    TMapView view;
    view.SetCentre({0, 0});
    TPixel start = view.centre_pixel();
    view.MouseDown(300, 300);
    view.MouseMove(350, 300);
    view.MouseMove(400, 300);
    EXPECT_EQ(view.centre_pixel(), start);  // applied only at the redraw
    view.ApplyDrag();
    EXPECT_EQ(view.centre_pixel(), (TPixel{start.x - 100, start.y}));
    EXPECT_EQ(view.centre(), PixelToLatLon(start.x - 100, start.y, view.zoom()));
    view.ApplyDrag();  // the drag is used up
    EXPECT_EQ(view.centre_pixel().x, start.x - 100);
}

TEST(MapView, DragWrapsAcrossTheMeridianAndStopsAtTheTop) {
    TMapView view;
    view.SetZoom(1);
    view.SetCentre({0, 179});
    TPixel start = view.centre_pixel();
    view.MouseDown(0, 0);
    view.MouseMove(-20, 1000);  // left by 20: the centre moves right past 180
    view.ApplyDrag();
    // At zoom 1 the world is 512 wide, so a start near 510 plus 20 wraps to about 18.
    EXPECT_EQ(view.centre_pixel().x, (start.x + 20) % 512);
    EXPECT_EQ(view.centre_pixel().y, 0);
}

TEST(MapView, ViewPointsAndTheFarLimit) {
    TMapView view;
    view.SetZoom(10);
    view.SetCentre({55, 73});
    EXPECT_EQ(view.ViewPoint({55, 73}), (TPixel{256, 256}));
    // Far above the centre: skipped for the path, drawn for target and vehicle.
    EXPECT_EQ(view.ViewPoint({80, 73}), std::nullopt);
    EXPECT_TRUE(view.ViewPoint({80, 73}, false).has_value());
    // Far below is not skipped.
    EXPECT_TRUE(view.ViewPoint({-80, 73}).has_value());
}

TEST(MapView, CentreText) {
    TMapView view;
    view.SetCentre({55.0228621234, -73.42785345});
    EXPECT_EQ(view.CentreText(), "55.02286 -73.42785");
}

}  // namespace
}  // namespace sky::console
