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

#include "platform/scroll_wheel.h"

namespace sky {
namespace {

constexpr const char* kScrollName = "screen_fit_scroll";
constexpr const char* kFittedProperty = "sky_screen_fitted";

// The window system tells the frame only once a window is mapped; until then
// a title bar and thin borders are assumed.
constexpr QMargins kAssumedFrame(4, 32, 4, 4);

bool FrameKnown(QWidget* window) {
    QWindow* handle = window->windowHandle();
    return handle != nullptr && !handle->frameMargins().isNull();
}

QMargins FrameMargins(QWidget* window) {
    return FrameKnown(window) ? window->windowHandle()->frameMargins() : kAssumedFrame;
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
    ScrollPastValueControls(scroll);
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

// Puts the frame's top left corner at `corner`. A window already created
// but not yet framed takes a move as the place of its content (its frame is
// not known yet), so the assumed title bar and border are added.
void MoveFrameTo(QWidget* window, QPoint corner) {
    if (window->testAttribute(Qt::WA_WState_Created) && !FrameKnown(window)) {
        corner += QPoint(kAssumedFrame.left(), kAssumedFrame.top());
    }
    window->move(corner);
}

// Once the window manager has framed a window (at its first exposure), the
// real frame is moved inside the area if the assumed one misjudged it.
class FramedPlacement : public QObject {
public:
    explicit FramedPlacement(QWidget* window) : QObject(window), window_(window) {
        window->windowHandle()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Expose || !window_->windowHandle()->isExposed()) return false;
        const QRect area = AvailableArea(window_);
        const QRect frame = window_->frameGeometry();
        if (!area.isEmpty() && !area.contains(frame)) {
            window_->move(PlaceInside(frame.topLeft(), frame.size(), area));
        }
        deleteLater();
        return false;
    }

private:
    QWidget* window_;
};

}  // namespace

void FitWindowToScreen(QWidget* window) {
    const QRect area = AvailableArea(window);
    if (area.isEmpty()) return;
    const QMargins frame = FrameMargins(window);
    const QSize room(area.width() - frame.left() - frame.right(),
                     area.height() - frame.top() - frame.bottom());
    const QSize wanted = IsFixedSize(window) ? window->maximumSize() : window->size();
    // A window on screen keeps its frame's corner (a refit never creeps);
    // a window being shown is centred where its own code moved it, else on
    // its owner or the screen.
    const bool on_screen = window->windowHandle() && window->windowHandle()->isExposed();
    QPoint centre = window->frameGeometry().center();
    if (!window->testAttribute(Qt::WA_Moved)) {
        const QWidget* parent = window->parentWidget();
        centre = parent && parent->isVisible() ? parent->window()->frameGeometry().center()
                                               : area.center();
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
    if (on_screen) {
        placed.moveTopLeft(window->frameGeometry().topLeft());
    } else {
        placed.moveCenter(centre);
    }
    MoveFrameTo(window, PlaceInside(placed.topLeft(), placed.size(), area));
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
    MoveFrameTo(window, PlaceInside(window->pos(), FrameSize(wanted, frame), area));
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
    if (window->windowHandle() != nullptr) new FramedPlacement(window);
    return true;
}

}  // namespace sky
