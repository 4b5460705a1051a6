/*
 * Builds an empty top-level window for each StationWindow value up front, so a slot can be opened
 * before its real window is put in. Replace swaps a slot's window together with its opening step,
 * and Open and OpenModal act on whatever the slot holds at that moment.
 */
#include "console/window_set.h"

namespace sky::console {
namespace {

struct Placeholder {
    const char* name;
    const char* caption;
    int width;
    int height;
};

// Rows follow the order of StationWindow, because the constructor pairs them by index: Debug has
// the value 5 and so gets the TForm8 row.
constexpr Placeholder kPlaceholders[] = {
    {"TForm2", "Talvane Q Mission Control", 1000, 560},
    {"TForm3", "Autopilot Config", 760, 520},
    {"TForm5", "LED Sequencer Setup", 560, 420},
    {"TForm6", "Raw sensors data", 360, 300},
    {"TForm7", "Flight Data Recorder", 360, 160},
    {"TForm8", "Debug", 240, 320},
    {"TForm9", "Debug Settings", 260, 180},
    {"TForm10", "Q Terminal #1", 640, 420},
    {"TForm11", "Talvane Q OSD capture", 634, 482},
    {"TForm12", "CLI Codepad", 528, 534},
    {"TForm13", "Line Numbers", 220, 120},
};
// Catches a missing or extra row, but not two rows in the wrong order.
static_assert(std::size(kPlaceholders) == static_cast<size_t>(StationWindow::kCount));

}  // namespace

TWindowSet::TWindowSet(QWidget* owner) {
    for (size_t i = 0; i < slots_.size(); ++i) {
        const Placeholder& p = kPlaceholders[i];
        auto* window = new QWidget(owner, Qt::Window);
        window->setObjectName(p.name);
        window->setWindowTitle(p.caption);
        window->resize(p.width, p.height);
        // Only the main window's close ends the program.
        window->setAttribute(Qt::WA_QuitOnClose, false);
        slots_[i].window = window;
    }
}

void TWindowSet::Replace(StationWindow id, QWidget* window, std::function<void()> opening) {
    Slot& slot = slots_[Index(id)];
    // Pointers from an earlier Get dangle after this.
    delete slot.window;
    window->setAttribute(Qt::WA_QuitOnClose, false);
    slot = {window, std::move(opening)};
}

void TWindowSet::Open(StationWindow id) {
    Slot& slot = slots_[Index(id)];
    if (slot.opening) slot.opening();
    slot.window->show();
    slot.window->raise();
    slot.window->activateWindow();
}

void TWindowSet::OpenModal(StationWindow id) {
    // Set before show, because Qt ignores a modality change on a visible window.
    slots_[Index(id)].window->setWindowModality(Qt::ApplicationModal);
    Open(id);
}

}  // namespace sky::console
