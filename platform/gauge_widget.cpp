/*
 * Keeps one integer inside a fixed range and paints it as the filled share of a bar or disc.
 * SetProgress stores the value and asks for a repaint; paintEvent later gets the share from
 * Fraction. Colours and line width are read anew at each paint.
 */
#include "platform/gauge_widget.h"

#include <QPainter>
#include <algorithm>

#include "platform/display_theme.h"

namespace sky {

// The range spans at least 1, so Fraction never divides by zero: min 0 and max 0 become 0..1.
TGauge::TGauge(Kind kind, int min, int max, QWidget* parent)
    : QWidget(parent), kind_(kind), min_(min), max_(std::max(min + 1, max)), progress_(min) {
    // Qt then skips clearing the background, so paintEvent must cover every pixel itself; its
    // first fillRect does.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TGauge::SetProgress(int value) {
    value = std::clamp(value, min_, max_);
    if (value == progress_) return;
    progress_ = value;
    update();
}

double TGauge::Fraction() const {
    return static_cast<double>(progress_ - min_) / static_cast<double>(max_ - min_);
}

QSize TGauge::sizeHint() const { return kind_ == Kind::Pie ? QSize(64, 64) : QSize(12, 90); }

void TGauge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor background = palette().color(QPalette::Base);
    const QColor fill = palette().color(QPalette::WindowText);
    const int line = ThemeLineWidth();
    p.fillRect(rect(), palette().color(QPalette::Window));
    if (kind_ == Kind::VerticalBar) {
        QRect frame = rect().adjusted(0, 0, -1, -1);
        p.fillRect(frame, background);
        int inner = frame.height() - 1;
        // Adding 0.5 rounds to the nearest row: a widget 90 high has inner = 88, and half the
        // range fills 44 rows.
        int filled = static_cast<int>(Fraction() * inner + 0.5);
        p.fillRect(QRect(frame.left() + 1, frame.bottom() - filled, frame.width() - 1, filled),
                   fill);
        p.setPen(QPen(palette().color(QPalette::Mid), line, Qt::SolidLine, Qt::SquareCap,
                      Qt::MiterJoin));
        p.drawRect(frame.adjusted(line / 2, line / 2, -(line / 2), -(line / 2)));
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    int side = std::min(width(), height()) - 2;
    QRectF circle((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    p.setPen(QPen(palette().color(QPalette::Mid), line));
    p.setBrush(background);
    p.drawEllipse(circle);
    // Qt angles run counter-clockwise from three o'clock in 1/16 degree.
    int span = -static_cast<int>(Fraction() * 360.0 * 16.0 + 0.5);
    p.setBrush(fill);
    p.setPen(Qt::NoPen);
    // A quarter of the range gives span -1440, clockwise from twelve to three o'clock.
    if (span != 0) p.drawPie(circle, 90 * 16, span);
}

}  // namespace sky
