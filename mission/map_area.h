#pragma once
// The 512 x 512 map area (Image1): black for now, with the crosshair, the
// mission path from home and the target and vehicle markers. Mouse presses
// and left-button moves are handed to the map view.

#include <QWidget>
#include <optional>
#include <vector>

#include "mission/map_view.h"

namespace sky::console {

struct TMapScene {
    TLatLon home;
    std::vector<TLatLon> path;
    std::optional<TLatLon> target;  // not drawn when its latitude is 0
    std::optional<TLatLon> vehicle;
};

class TMapArea : public QWidget {
    Q_OBJECT
public:
    TMapArea(TMapView& view, QWidget* parent = nullptr);

    // What the next paint shows, at the view's current centre.
    void SetScene(TMapScene scene);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    void Image1MouseDown(int x, int y);
    void Image1MouseMove(int x, int y);

    TMapView& view_;
    TMapScene scene_;
};

}  // namespace sky::console
