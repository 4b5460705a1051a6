/*
 * Draws a stock horizontal slider, then lays a translucent band over the groove between two stored
 * values.
 */
#include "platform/track_bar.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <algorithm>

namespace sky {

TTrackBar::TTrackBar(int min, int max, QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setRange(min, max);
    setTickPosition(QSlider::TicksBelow);
}

// On a range of 0 to 100, (120, 30) is stored as 30..100, while (120, 150) collapses to 100..100,
// which paints nothing.
void TTrackBar::SetSelection(int start, int end) {
    if (start > end) std::swap(start, end);
    selection_start_ = std::clamp(start, minimum(), maximum());
    selection_end_ = std::clamp(end, minimum(), maximum());
    update();
}

void TTrackBar::paintEvent(QPaintEvent* event) {
    // The slider is painted first because the band lies on top of it, and its alpha lets the
    // groove show through.
    QSlider::paintEvent(event);
    if (selection_start_ == selection_end_) return;
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    // Handle centres span the groove less one handle width.
    const int span = groove.width() - handle.width();
    // With a groove 200 wide and a handle 20 wide, span is 180, and value 50 of 0..100 lands at
    // groove.left() + 10 + 90.
    const int left = groove.left() + handle.width() / 2;
    const auto x = [&](int value) {
        return left + QStyle::sliderPositionFromValue(minimum(), maximum(), value, span);
    };
    QPainter painter(this);
    QColor colour = palette().color(QPalette::Highlight);
    colour.setAlpha(110);
    const int height = std::max(4, groove.height() / 2);
    painter.fillRect(QRect(QPoint(x(selection_start_), groove.center().y() - height / 2),
                           QPoint(x(selection_end_), groove.center().y() + height / 2)),
                     colour);
}

}  // namespace sky
