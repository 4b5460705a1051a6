#include "platform/screen_fit.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace sky {
namespace {

constexpr const char* kScrollName = "screen_fit_scroll";
constexpr const char* kFittedProperty = "sky_screen_fitted";

// The window system tells the frame only once a window is mapped; until then
// a title bar and thin borders are assumed.
QMargins FrameMargins(QWidget* window) {
    if (QWindow* handle = window->windowHandle()) {
        const QMargins m = handle->frameMargins();
        if (!m.isNull()) return m;
    }
    return QMargins(4, 32, 4, 4);
}

QRect AvailableArea(QWidget* window) {
    QScreen* screen = window->screen();
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

bool IsFixedSize(const QWidget* window) { return window->minimumSize() == window->maximumSize(); }

// Moves the layout (and the widgets in it) into a scroll area that becomes
// the window's only content.
void PutContentInScrollArea(QWidget* window) {
    if (window->findChild<QScrollArea*>(kScrollName, Qt::FindDirectChildrenOnly)) return;
    QLayout* layout = window->layout();
    if (layout == nullptr) return;
    auto* content = new QWidget;
    content->setObjectName("screen_fit_content");
    content->setLayout(layout);  // takes the layout and its widgets off the window
    auto* scroll = new QScrollArea(window);
    scroll->setObjectName(kScrollName);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
}

// The frame's top left corner (what move() sets for a window) that keeps a
// frame of this size inside the area; a frame larger than the area keeps its
// top left corner (the title bar) inside.
QPoint PlaceInside(QPoint frame_pos, QSize frame_size, const QRect& area) {
    const int right = area.left() + area.width() - frame_size.width();
    const int bottom = area.top() + area.height() - frame_size.height();
    return {std::max(area.left(), std::min(frame_pos.x(), right)),
            std::max(area.top(), std::min(frame_pos.y(), bottom))};
}

QSize FrameSize(QSize size, const QMargins& frame) { return size.grownBy(frame); }

}  // namespace

void FitWindowToScreen(QWidget* window) {
    const QRect area = AvailableArea(window);
    if (area.isEmpty()) return;
    const QMargins frame = FrameMargins(window);
    const QSize room(area.width() - frame.left() - frame.right(),
                     area.height() - frame.top() - frame.bottom());
    const QSize wanted = IsFixedSize(window) ? window->maximumSize() : window->size();
    QPoint centre = window->geometry().center();
    if (!window->testAttribute(Qt::WA_Moved)) {
        const QWidget* parent = window->parentWidget();
        centre =
            parent && parent->isVisible() ? parent->window()->geometry().center() : area.center();
    }

    QSize size = wanted;
    const bool fits = wanted.width() <= room.width() && wanted.height() <= room.height();
    const QSize least = window->minimumSize().expandedTo(window->minimumSizeHint());
    const bool can_shrink =
        !IsFixedSize(window) && least.width() <= room.width() && least.height() <= room.height();
    if (!fits && can_shrink) {
        // A resizable window left large (on a larger screen) just gets smaller.
        size = wanted.boundedTo(room);
        window->resize(size);
    } else if (!fits) {
        PutContentInScrollArea(window);
        // A scroll bar in one direction takes room from the other.
        const int bar = window->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, window);
        if (size.height() > room.height()) size.rwidth() += bar;
        if (size.width() > room.width()) size.rheight() += bar;
        const QSize largest = size;
        size = size.boundedTo(room);
        window->setMinimumSize(0, 0);
        window->setMaximumSize(largest);
        window->resize(size);
    }
    QRect placed(QPoint(), FrameSize(size, frame));
    placed.moveCenter(centre);
    window->move(PlaceInside(placed.topLeft(), placed.size(), area));
}

void RefitWindow(QWidget* window) {
    const bool scrolls = window->findChild<QScrollArea*>(kScrollName, Qt::FindDirectChildrenOnly);
    if (!scrolls && IsFixedSize(window)) window->setFixedSize(window->sizeHint());
    if (window->isVisible()) FitWindowToScreen(window);
}

void GrowWindowToContents(QWidget* window) {
    QLayout* layout = window->layout();
    if (layout == nullptr) return;
    layout->activate();
    const QRect area = AvailableArea(window);
    const QMargins frame = FrameMargins(window);
    const QSize room(area.width() - frame.left() - frame.right(),
                     area.height() - frame.top() - frame.bottom());
    QSize wanted = window->size();
    if (layout->hasHeightForWidth()) {
        wanted.setHeight(std::max(wanted.height(), layout->totalHeightForWidth(wanted.width())));
    }
    wanted = wanted.expandedTo(window->minimumSizeHint()).boundedTo(room);
    if (wanted == window->size()) return;
    window->resize(wanted);
    window->move(PlaceInside(window->pos(), FrameSize(wanted, frame), area));
}

ScreenFit::ScreenFit(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }

ScreenFit::~ScreenFit() { qApp->removeEventFilter(this); }

bool ScreenFit::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
    auto* window = static_cast<QWidget*>(watched);
    if (!window->isWindow() || window->windowType() == Qt::Popup ||
        window->windowType() == Qt::ToolTip || window->property(kFittedProperty).toBool()) {
        return false;
    }
    window->setProperty(kFittedProperty, true);
    // The window's own show handling runs first (it may size the window);
    // the fit comes after it, still before the window is mapped. The
    // property keeps this filter out of the event's second delivery.
    QCoreApplication::sendEvent(window, event);
    FitWindowToScreen(window);
    return true;
}

}  // namespace sky
