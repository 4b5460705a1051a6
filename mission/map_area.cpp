/*
 * Passes a widget's mouse events to the current tool first and, when the tool declines a press or
 * a move, to the map view. View, picture and menu are held by reference, so they must outlive the
 * widget.
 */
#include "mission/map_area.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace sky::console {

TMapArea::TMapArea(TMapView& view, const QImage& picture, QMenu& menu, QWidget* parent)
    : QWidget(parent), view_(view), picture_(picture) {
    setObjectName("Image1");
    setFixedSize(map::kViewSize, map::kViewSize);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this, &menu](const QPoint& at) {
        if (tool_ != nullptr && tool_->MapRightClick(at.x(), at.y())) return;
        menu.popup(mapToGlobal(at));
    });
}

void TMapArea::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Reads the picture anew at each paint, so changes to the referenced image show at the next
    // one.
    p.drawImage(0, 0, picture_);
}

void TMapArea::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const int x = e->position().x(), y = e->position().y();
    if (tool_ != nullptr && tool_->MapPress(x, y)) return;
    Image1MouseDown(x, y);
}

void TMapArea::mouseMoveEvent(QMouseEvent* e) {
    // A move event has no button of its own, so the held buttons are tested instead.
    if (!(e->buttons() & Qt::LeftButton)) return;
    const int x = e->position().x(), y = e->position().y();
    if (tool_ != nullptr && tool_->MapMove(x, y)) return;
    Image1MouseMove(x, y);
}

void TMapArea::mouseReleaseEvent(QMouseEvent* e) {
    // Only the tool hears of a release; the view gets presses and moves alone.
    if (e->button() == Qt::LeftButton && tool_ != nullptr) {
        tool_->MapRelease(e->position().x(), e->position().y());
    }
}

void TMapArea::Image1MouseDown(int x, int y) { view_.MouseDown(x, y); }
void TMapArea::Image1MouseMove(int x, int y) { view_.MouseMove(x, y); }

}  // namespace sky::console
