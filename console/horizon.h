#pragma once
// The artificial horizon: a 250 x 250 canvas onto which the horizon strip is
// drawn, turned by the roll and shifted by the pitch, whenever an attitude
// message arrives; every 100 ms the canvas and the instrument face are
// composed off-screen into one picture that the view paints in one go.

#include <QImage>
#include <QString>
#include <QTransform>
#include <QWidget>
#include <cstdint>

namespace sky::console {

// Whole degrees of roll (tenths of a degree, truncated toward zero).
int HorizonRollDegrees(int16_t roll);
// Vertical position of the strip's top row relative to the canvas centre:
// trunc(pitch x 0.395 - 500), so the strip moves 0.395 pixel per tenth of a degree.
int HorizonStripOffset(int16_t pitch);
// Rotation by the whole degrees of roll about the canvas centre.
QTransform HorizonTransform(int16_t roll);

class THorizon {
public:
    static constexpr int kCanvasSize = 250;
    static constexpr const char* kTopFile = "AH_top.bmp";
    static constexpr const char* kBottomFile = "AH_bottom.bmp";

    THorizon();

    // Loads both images from `folder`. On failure returns the path of the file
    // that could not be loaded and the horizon stays unavailable.
    QString Load(const QString& folder);
    bool available() const { return available_; }

    // Redraws the canvas for an attitude (tenths of a degree).
    void DrawAttitude(int16_t roll, int16_t pitch);
    // Composes canvas, reference line and face into the instrument picture.
    void Compose();

    const QImage& canvas() const { return canvas_; }
    const QImage& instrument() const { return instrument_; }

private:
    QImage top_;     // the face, with its key colour made transparent
    QImage bottom_;  // the strip
    QImage canvas_;
    QImage instrument_;
    bool available_ = false;
};

// Paints the composed instrument, or says why there is none.
class HorizonView : public QWidget {
public:
    HorizonView(const THorizon& horizon, QWidget* parent = nullptr);
    void SetMissingText(const QString& text);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const THorizon& horizon_;
    QString missing_;
};

}  // namespace sky::console
