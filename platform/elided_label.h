#pragma once
// A one-line label whose text never changes the layout around it: its size
// hint does not depend on the text, so the layout decides its width, and a
// text wider than that is drawn cut short with "…" and shown whole as its
// tooltip. text() is always the whole text, so callers treat it as a QLabel.

#include <QLabel>

namespace sky {

class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The text as drawn in the label's present width.
    QString ShownText() const;
    bool IsElided() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QRect TextRect() const;
    QString OneLine() const;
};

}  // namespace sky
