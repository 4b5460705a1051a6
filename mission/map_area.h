#pragma once
// The 512 x 512 map area (Image1): shows the picture the last redraw
// composed, hands left-button presses and drags to the map view, and opens
// the map menu on a right click.

#include <QWidget>

#include "mission/map_view.h"

class QMenu;

namespace sky::console {

class TMapArea : public QWidget {
    Q_OBJECT
public:
    TMapArea(TMapView& view, const QImage& picture, QMenu& menu, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    void Image1MouseDown(int x, int y);
    void Image1MouseMove(int x, int y);

    TMapView& view_;
    const QImage& picture_;
};

}  // namespace sky::console
