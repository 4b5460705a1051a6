#include "mission/map_area.h"

#include <QMouseEvent>
#include <QPainter>

namespace sky::console {
namespace {

// A marker with its bottom centre on the point: a stem and a head.
void DrawMarker(QPainter& p, TPixel at, const QColor& colour) {
    p.save();
    p.setPen(QPen(colour, 2));
    p.drawLine(at.x, at.y, at.x, at.y - 10);
    p.setBrush(colour);
    p.drawEllipse(QPoint(at.x, at.y - 13), 4, 4);
    p.restore();
}

}  // namespace

TMapArea::TMapArea(TMapView& view, QWidget* parent) : QWidget(parent), view_(view) {
    setObjectName("Image1");
    setFixedSize(map::kViewSize, map::kViewSize);
}

void TMapArea::SetScene(TMapScene scene) {
    scene_ = std::move(scene);
    update();
}

void TMapArea::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    p.setPen(palette().color(QPalette::Button));
    p.drawLine(256, 0, 256, 511);
    p.drawLine(0, 256, 511, 256);

    // Home, then every path point, joined in order; far points are skipped.
    p.setPen(QPen(QColor(0, 255, 0), 1));
    std::optional<TPixel> last;
    auto visit = [&](TLatLon point, const QColor& colour) {
        auto at = view_.ViewPoint(point);
        if (!at) return;
        if (last) p.drawLine(last->x, last->y, at->x, at->y);
        last = at;
        DrawMarker(p, *at, colour);
        p.setPen(QPen(QColor(0, 255, 0), 1));
    };
    visit(scene_.home, QColor(255, 255, 255));
    for (const TLatLon& point : scene_.path) visit(point, QColor(255, 220, 0));
    if (scene_.target) DrawMarker(p, *view_.ViewPoint(*scene_.target, false), QColor(255, 0, 0));
    if (scene_.vehicle)
        DrawMarker(p, *view_.ViewPoint(*scene_.vehicle, false), QColor(0, 160, 255));
}

void TMapArea::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) Image1MouseDown(e->position().x(), e->position().y());
}

void TMapArea::mouseMoveEvent(QMouseEvent* e) {
    if (e->buttons() & Qt::LeftButton) Image1MouseMove(e->position().x(), e->position().y());
}

void TMapArea::Image1MouseDown(int x, int y) { view_.MouseDown(x, y); }
void TMapArea::Image1MouseMove(int x, int y) { view_.MouseMove(x, y); }

}  // namespace sky::console
