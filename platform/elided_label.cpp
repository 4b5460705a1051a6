/*
 * Shows text on a single line and cuts it with an ellipsis when it does not fit, with the full
 * text in a tooltip. IsElided decides for both painting and tooltip: when it is false, QLabel does
 * the work. The size hints do not depend on the text, so a new text does not move the layout.
 */
#include "platform/elided_label.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace sky {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

// One line of text, and room for the ellipsis alone: whatever the text, the
// layout around the label stays as it was built.
QSize ElidedLabel::sizeHint() const {
    const QMargins m = contentsMargins();
    return QSize(fontMetrics().horizontalAdvance(QChar(0x2026)) + m.left() + m.right(),
                 fontMetrics().height() + m.top() + m.bottom()) +
           QSize(2 * margin(), 2 * margin());
}

QSize ElidedLabel::minimumSizeHint() const { return sizeHint(); }

QRect ElidedLabel::TextRect() const {
    return contentsRect().adjusted(margin(), margin(), -margin(), -margin());
}

QString ElidedLabel::OneLine() const {
    QString line = text();
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

bool ElidedLabel::IsElided() const {
    // A line break counts as elided even if the text is short, because ShownText joins the lines
    // with blanks and the tooltip is then the place to see them apart.
    return text().contains(QLatin1Char('\n')) ||
           fontMetrics().horizontalAdvance(text()) > TextRect().width();
}

QString ElidedLabel::ShownText() const {
    return fontMetrics().elidedText(OneLine(), Qt::ElideRight, TextRect().width());
}

void ElidedLabel::paintEvent(QPaintEvent* event) {
    if (!IsElided()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    style()->drawItemText(&painter, TextRect(),
                          static_cast<int>(QStyle::visualAlignment(layoutDirection(), alignment())),
                          palette(), isEnabled(), ShownText(), foregroundRole());
}

bool ElidedLabel::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && IsElided()) {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
        return true;
    }
    return QLabel::event(event);
}

}  // namespace sky
