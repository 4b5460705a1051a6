/*
 * Builds the palettes, installs the chosen one for the whole application and keeps coloured texts
 * readable on it. ApplyDisplayTheme saves the platform's palette before it is first replaced, so
 * that the system theme can be restored later. SetTextTone stores a tone on a widget and gives it
 * a ToneKeeper, which works the colour out again on each palette change that follows. Those
 * colours go through ReadableOn, which relies on ContrastRatio and the luminance helpers. The
 * current theme and the saved palette are shared state without a lock.
 */
#include "platform/display_theme.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <cmath>
#include <optional>

namespace sky {
namespace {

// The dynamic property that holds a widget's TextTone as an int. Its presence also tells that the
// widget already has a ToneKeeper.
constexpr const char* kToneProperty = "sky_text_tone";

DisplayTheme current_theme = DisplayTheme::kSystem;

// Empty until a theme other than the system's is first applied; from then on it holds the palette
// from before and is not written again.
std::optional<QPalette>& SystemPalette() {
    static std::optional<QPalette> palette;
    return palette;
}

// Turns an sRGB component from 0 to 1 into linear light, as luminance has to be summed from linear
// values. A component of 0.5 gives about 0.21.
double Channel(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

// The weights add up to 1, so black gives 0 and white gives 1.
double Luminance(const QColor& c) {
    return 0.2126 * Channel(c.redF()) + 0.7152 * Channel(c.greenF()) + 0.0722 * Channel(c.blueF());
}

// Mixes the stored components directly, not linear light: t of 0 gives a and t of 1 gives b.
QColor Mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t));
}

struct Colours {
    QColor window, window_text, base, alternate_base, text, button, button_text, highlight,
        highlighted_text, light, midlight, mid, dark, shadow, tooltip_base, tooltip_text,
        placeholder, link, disabled_text;
};

QPalette MakePalette(const Colours& c) {
    QPalette p;
    // Every group first gets the same colours, so an inactive window looks like the active one.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, c.window);
        p.setColor(group, QPalette::WindowText, c.window_text);
        p.setColor(group, QPalette::Base, c.base);
        p.setColor(group, QPalette::AlternateBase, c.alternate_base);
        p.setColor(group, QPalette::Text, c.text);
        p.setColor(group, QPalette::Button, c.button);
        p.setColor(group, QPalette::ButtonText, c.button_text);
        p.setColor(group, QPalette::BrightText, c.text);
        p.setColor(group, QPalette::Highlight, c.highlight);
        p.setColor(group, QPalette::HighlightedText, c.highlighted_text);
        p.setColor(group, QPalette::Light, c.light);
        p.setColor(group, QPalette::Midlight, c.midlight);
        p.setColor(group, QPalette::Mid, c.mid);
        p.setColor(group, QPalette::Dark, c.dark);
        p.setColor(group, QPalette::Shadow, c.shadow);
        p.setColor(group, QPalette::ToolTipBase, c.tooltip_base);
        p.setColor(group, QPalette::ToolTipText, c.tooltip_text);
        p.setColor(group, QPalette::PlaceholderText, c.placeholder);
        p.setColor(group, QPalette::Link, c.link);
        p.setColor(group, QPalette::LinkVisited, c.link);
    }
    // Has to come after the loop above, which wrote the normal text colours into the disabled
    // group as well.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, c.disabled_text);
    }
    return p;
}

// Dark greys with light text: little light at night, text still crisp.
QPalette DarkPalette() {
    return MakePalette({.window = QColor(0x2d, 0x2d, 0x30),
                        .window_text = QColor(0xe6, 0xe6, 0xe6),
                        .base = QColor(0x1e, 0x1e, 0x1e),
                        .alternate_base = QColor(0x2a, 0x2a, 0x2a),
                        .text = QColor(0xe6, 0xe6, 0xe6),
                        .button = QColor(0x3a, 0x3a, 0x3d),
                        .button_text = QColor(0xe6, 0xe6, 0xe6),
                        .highlight = QColor(0x2f, 0x65, 0xa7),
                        .highlighted_text = QColor(0xff, 0xff, 0xff),
                        .light = QColor(0x55, 0x55, 0x58),
                        .midlight = QColor(0x46, 0x46, 0x49),
                        .mid = QColor(0x6a, 0x6a, 0x6e),
                        .dark = QColor(0x1a, 0x1a, 0x1a),
                        .shadow = QColor(0x00, 0x00, 0x00),
                        .tooltip_base = QColor(0x2d, 0x2d, 0x30),
                        .tooltip_text = QColor(0xe6, 0xe6, 0xe6),
                        .placeholder = QColor(0x9a, 0x9a, 0x9a),
                        .link = QColor(0x8a, 0xb4, 0xf8),
                        .disabled_text = QColor(0x8c, 0x8c, 0x8c)});
}

// Black on white with strong outlines, for a screen in the sun.
QPalette DaylightPalette() {
    return MakePalette({.window = QColor(0xff, 0xff, 0xff),
                        .window_text = QColor(0x00, 0x00, 0x00),
                        .base = QColor(0xff, 0xff, 0xff),
                        .alternate_base = QColor(0xf0, 0xf0, 0xf0),
                        .text = QColor(0x00, 0x00, 0x00),
                        .button = QColor(0xf0, 0xf0, 0xf0),
                        .button_text = QColor(0x00, 0x00, 0x00),
                        .highlight = QColor(0x00, 0x47, 0xa0),
                        .highlighted_text = QColor(0xff, 0xff, 0xff),
                        .light = QColor(0xff, 0xff, 0xff),
                        .midlight = QColor(0xd0, 0xd0, 0xd0),
                        .mid = QColor(0x40, 0x40, 0x40),
                        .dark = QColor(0x30, 0x30, 0x30),
                        .shadow = QColor(0x00, 0x00, 0x00),
                        .tooltip_base = QColor(0xff, 0xff, 0xff),
                        .tooltip_text = QColor(0x00, 0x00, 0x00),
                        .placeholder = QColor(0x50, 0x50, 0x50),
                        .link = QColor(0x00, 0x00, 0xc0),
                        .disabled_text = QColor(0x59, 0x59, 0x59)});
}

QColor ToneColour(const QWidget* widget, TextTone tone) {
    // Asks the application, not the widget, since the widget's own palette already carries the
    // colour that Apply set for an earlier tone or theme.
    const QPalette p = QApplication::palette(widget);
    const QColor background = p.color(QPalette::Window);
    switch (tone) {
        case TextTone::kGreyed:
            // The widget itself stays enabled; just the colour is borrowed from the disabled
            // group.
            return p.color(QPalette::Disabled, QPalette::WindowText);
        case TextTone::kAlarm:
            return ReadableOn(QColor(255, 0, 0), background);
        case TextTone::kNormal:
            break;
    }
    return p.color(QPalette::WindowText);
}

// Sets the widget's text colour for its tone again when the theme changes.
class ToneKeeper : public QObject {
public:
    // The widget is the keeper's parent and deletes it, so the keeper needs no other owner.
    explicit ToneKeeper(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }

    static void Apply(QWidget* widget) {
        const auto tone = static_cast<TextTone>(widget->property(kToneProperty).toInt());
        const QColor colour = ToneColour(widget, tone);
        QPalette palette = widget->palette();
        // Equal colours alone do not end it here: the brush must also be set in the palette.
        if (palette.isBrushSet(QPalette::Active, QPalette::WindowText) &&
            palette.color(QPalette::WindowText) == colour) {
            return;  // also ends the palette change that setPalette sends
        }
        // Without a group the colour goes into all three, so the tone looks the same in an
        // inactive window or on a disabled widget.
        palette.setColor(QPalette::WindowText, colour);
        widget->setPalette(palette);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Children hear of a new application palette as a change of their own.
        if (event->type() == QEvent::ApplicationPaletteChange ||
            event->type() == QEvent::PaletteChange) {
            Apply(static_cast<QWidget*>(watched));
        }
        // The event is only observed; the widget still has to handle it itself.
        return false;
    }
};

}  // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    // The lighter colour is always on top, so the order of the arguments does not matter. The
    // added 0.05 also keeps the divisor above zero for black.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableOn(const QColor& colour, const QColor& background) {
    if (ContrastRatio(colour, background) >= kReadableContrast) return colour;
    // Towards white on a background darker than mid-grey, else towards black.
    const QColor target = Luminance(background) < 0.18 ? QColor(Qt::white) : QColor(Qt::black);
    // Goes in steps of a twentieth and stops at the first that reads, to stay near the given hue.
    // Pure red on white starts at about 4.0; step 1 gives about 4.4 and step 2 about 4.8, so red
    // with a tenth of black is returned.
    for (int step = 1; step <= 20; ++step) {
        const QColor mixed = Mix(colour, target, step / 20.0);
        if (ContrastRatio(mixed, background) >= kReadableContrast) return mixed;
    }
    return target;
}

QPalette ThemePalette(DisplayTheme theme) {
    switch (theme) {
        case DisplayTheme::kDark:
            return DarkPalette();
        case DisplayTheme::kDaylight:
            return DaylightPalette();
        case DisplayTheme::kSystem:
            break;
    }
    // While nothing has been saved, no theme has replaced the palette here, so the application's
    // current one is the answer.
    return SystemPalette().value_or(QApplication::palette());
}

void ApplyDisplayTheme(DisplayTheme theme) {
    current_theme = theme;
    // Until another theme is chosen the platform's palette stays untouched,
    // so that it still follows the desktop.
    if (!SystemPalette()) {
        if (theme == DisplayTheme::kSystem) return;
        // The copy must be taken before setPalette below, or the system theme would later bring
        // back the colours of the first chosen theme.
        SystemPalette() = QApplication::palette();
    }
    // Choosing the system theme after another one also comes through here and sets the saved
    // palette.
    QApplication::setPalette(ThemePalette(theme));
}

DisplayTheme CurrentDisplayTheme() { return current_theme; }

int ThemeLineWidth() { return current_theme == DisplayTheme::kDaylight ? 2 : 1; }

void SetTextTone(QWidget* widget, TextTone tone) {
    // Tested before the property is written, so repeated calls do not stack up event filters on
    // one widget.
    if (widget->property(kToneProperty).isNull()) new ToneKeeper(widget);
    // Apply reads the tone from the property, so it has to be stored first.
    widget->setProperty(kToneProperty, static_cast<int>(tone));
    ToneKeeper::Apply(widget);
}

}  // namespace sky
