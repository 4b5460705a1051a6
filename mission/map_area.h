#pragma once
// The 512 x 512 map area (Image1): shows the picture the last redraw
// composed, hands left-button presses and drags to the map view, and opens
// the map menu on a right click.

#include <QWidget>

#include "mission/map_view.h"

class QMenu;

namespace sky::console {

// Something drawn on the map with the mouse (a survey area): while set, it
// sees the mouse first, and what it takes neither pans the map nor opens the
// map menu.
class TMapMouseTool {
public:
    virtual ~TMapMouseTool() = default;
    virtual bool MapPress(int x, int y) = 0;  // left button
    virtual bool MapMove(int x, int y) = 0;   // left button held
    virtual void MapRelease(int x, int y) = 0;
    virtual bool MapRightClick(int x, int y) = 0;
};

class TMapArea : public QWidget {
    Q_OBJECT
public:
    TMapArea(TMapView& view, const QImage& picture, QMenu& menu, QWidget* parent = nullptr);

    void SetMouseTool(TMapMouseTool* tool) { tool_ = tool; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void Image1MouseDown(int x, int y);
    void Image1MouseMove(int x, int y);

    TMapView& view_;
    const QImage& picture_;
    TMapMouseTool* tool_ = nullptr;
};

}  // namespace sky::console
