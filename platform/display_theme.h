#pragma once
// The display themes: the platform's own palette, a dark one for the night
// and a high-contrast one for a laptop in the sun. Colours that carry a
// meaning (the red of an alarm) keep their hue in every theme and are made
// lighter or darker until they read on the theme's background.

#include <QColor>
#include <QPalette>

class QWidget;

namespace sky {

enum class DisplayTheme { kSystem = 0, kDark = 1, kDaylight = 2 };
inline constexpr const char* kDisplayThemeNames[] = {"System", "Dark", "Daylight"};

// The contrast ratio of two colours as used for readable text: 1 (the same
// luminance) to 21 (black on white).
double ContrastRatio(const QColor& a, const QColor& b);
inline constexpr double kReadableContrast = 4.5;
// `colour`, mixed towards white on a dark background or towards black on a
// light one just enough to reach kReadableContrast.
QColor ReadableOn(const QColor& colour, const QColor& background);

// The palette of a theme; kSystem is the palette the application had before
// the first theme was applied.
QPalette ThemePalette(DisplayTheme theme);
// Sets the application's palette.
void ApplyDisplayTheme(DisplayTheme theme);
DisplayTheme CurrentDisplayTheme();
// Pen width for instrument outlines and lines: thicker in daylight.
int ThemeLineWidth();

// How a text shows; kept across theme changes.
enum class TextTone {
    kNormal,  // the palette's text colour
    kGreyed,  // the palette's disabled text colour: a value that is not current
    kAlarm,   // red, readable on the background
};
void SetTextTone(QWidget* widget, TextTone tone);

}  // namespace sky
