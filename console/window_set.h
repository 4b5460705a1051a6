#pragma once
// The station's other windows, created once and only hidden when closed.
// Until a window's own code exists, an empty window with its caption stands
// in its place; Replace puts the real one there.

#include <QWidget>
#include <array>
#include <functional>

namespace sky::console {

enum class StationWindow {
    MissionControl,
    AutopilotConfig,
    LedSequencer,
    RawSensors,
    Recorder,
    Debug,
    DebugSettings,
    Terminal,
    OsdCapture,
    Codepad,
    LineNumbers,
    kCount
};

class TWindowSet {
public:
    explicit TWindowSet(QWidget* owner);

    QWidget* Get(StationWindow id) const { return slots_[Index(id)].window; }
    // The real window takes the placeholder's place; `opening` runs each time
    // the main window opens it (a window that fetches its data from the board).
    void Replace(StationWindow id, QWidget* window, std::function<void()> opening = {});

    // Runs the window's opening step, then shows it in front.
    void Open(StationWindow id);
    // As Open, blocking the other windows while it is shown.
    void OpenModal(StationWindow id);

private:
    struct Slot {
        QWidget* window = nullptr;
        std::function<void()> opening;
    };
    static size_t Index(StationWindow id) { return static_cast<size_t>(id); }

    std::array<Slot, static_cast<size_t>(StationWindow::kCount)> slots_;
};

}  // namespace sky::console
