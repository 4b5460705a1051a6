/*
 * Builds button icons from vector shapes instead of image files. MediaIcon picks the colours and
 * has Draw fill the outline from SymbolPath twice, once for the enabled and once for the disabled
 * look.
 */
#include "flightlog/media_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace sky::console {
namespace {

// Side of the pixmap in pixels. The coordinates in SymbolPath are written for this grid and do not
// scale with it.
constexpr int kSize = 20;

QPainterPath Triangle(QPointF a, QPointF b, QPointF c) {
    QPainterPath path(a);
    path.lineTo(b);
    path.lineTo(c);
    path.closeSubpath();
    return path;
}

QPainterPath SymbolPath(MediaSymbol symbol) {
    QPainterPath path;
    switch (symbol) {
        case MediaSymbol::eject:
            path = Triangle({10, 3}, {17, 11}, {3, 11});
            path.addRect(3, 13, 14, 3);
            break;
        case MediaSymbol::pause:
            path.addRect(5, 4, 3.5, 12);
            path.addRect(11.5, 4, 3.5, 12);
            break;
        case MediaSymbol::play:
            path = Triangle({6, 3}, {16, 10}, {6, 17});
            break;
        case MediaSymbol::stop:
            path.addRect(5, 5, 10, 10);
            break;
        case MediaSymbol::record:
            path.addEllipse(QPointF(10, 10), 6, 6);
            break;
        case MediaSymbol::rewind:
            path = Triangle({10, 4}, {10, 16}, {2, 10});
            // The second triangle's tip meets the first one's base at x = 10; overlapping parts
            // would leave holes under the path's default odd-even fill.
            path.addPath(Triangle({18, 4}, {18, 16}, {10, 10}));
            break;
        case MediaSymbol::fast_forward:
            path = Triangle({2, 4}, {10, 10}, {2, 16});
            path.addPath(Triangle({10, 4}, {18, 10}, {10, 16}));
            break;
    }
    return path;
}

QPixmap Draw(MediaSymbol symbol, QColor colour) {
    QPixmap pixmap(kSize, kSize);
    // A new pixmap's contents are undefined until filled.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(SymbolPath(symbol), colour);
    return pixmap;
}

}  // namespace

QIcon MediaIcon(MediaSymbol symbol) {
    QColor colour = symbol == MediaSymbol::record ? QColor(200, 0, 0) : QColor(40, 40, 40);
    QIcon icon(Draw(symbol, colour));
    // Without its own disabled pixmap the icon would leave the greyed look to the widget style.
    icon.addPixmap(Draw(symbol, QColor(160, 160, 160)), QIcon::Disabled);
    return icon;
}

}  // namespace sky::console
