#pragma once
// A horizontal slider that can highlight a part of its range, as the servo
// mount tabs do to show the end stops a block holds. The highlight never
// moves the handle.

#include <QSlider>

namespace sky {

class TTrackBar : public QSlider {
    Q_OBJECT
public:
    TTrackBar(int min, int max, QWidget* parent = nullptr);

    // Highlights start..end (in either order), clamped to the range.
    void SetSelection(int start, int end);
    int selection_start() const { return selection_start_; }
    int selection_end() const { return selection_end_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int selection_start_ = 0;
    int selection_end_ = 0;
};

}  // namespace sky
