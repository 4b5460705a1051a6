#pragma once
// A gauge for live values: a vertical bar that fills from the bottom, or a
// pie that fills clockwise from twelve o'clock. Values outside the range are
// clamped, so a wild reading never draws outside the control.

#include <QWidget>

namespace sky {

class TGauge : public QWidget {
    Q_OBJECT
public:
    enum class Kind { VerticalBar, Pie };

    TGauge(Kind kind, int min, int max, QWidget* parent = nullptr);

    int minimum() const { return min_; }
    int maximum() const { return max_; }
    int progress() const { return progress_; }
    // Sets the shown value (clamped to the range); repaints only on a change.
    void SetProgress(int value);
    // The filled share of the range, 0..1.
    double Fraction() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind kind_;
    int min_;
    int max_;
    int progress_;
};

}  // namespace sky
