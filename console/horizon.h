#pragma once
// The artificial horizon: a 250 x 250 canvas onto which the horizon strip is
// drawn, turned by the roll and shifted by the pitch, whenever an attitude
// message arrives; every 100 ms the canvas and the instrument face are
// composed off-screen into one picture that the view paints in one go. Canvas
// and picture have the screen's device pixels (twice as many each way at
// 200 %), so the turned strip and the reference line are drawn sharp instead
// of a small picture being enlarged.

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

    // Device pixels per logical pixel of canvas and picture (1 by default):
    // both are made anew and drawn again for the last attitude.
    void SetPixelRatio(qreal ratio);
    qreal pixel_ratio() const { return ratio_; }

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
    qreal ratio_ = 1.0;
    int16_t roll_ = 0;
    int16_t pitch_ = 0;
    bool available_ = false;
};

// Paints the composed instrument, or says why there is none.
class HorizonView : public QWidget {
public:
    // The view sets the horizon's pixel ratio to its own when it paints.
    HorizonView(THorizon& horizon, QWidget* parent = nullptr);
    void SetMissingText(const QString& text);
    // Non-empty while the attitude shown is not current: the instrument is
    // drawn grey with this text over it.
    void SetStaleText(const QString& text);
    const QString& stale_text() const { return stale_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    THorizon& horizon_;
    QString missing_;
    QString stale_;
};

}  // namespace sky::console
