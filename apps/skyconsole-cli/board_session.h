#pragma once
// One conversation with a board on a serial device or network link, without
// a window: the port, the link, the handshake, and waiting while the board's
// answers are dispatched. Progress goes to standard error when it is a terminal.

#include <QElapsedTimer>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "link/link.h"
#include "platform/link_port.h"

namespace sky::cli {

class BoardSession : public QObject, private LinkEvents {
    Q_OBJECT
public:
    // How long the board has to name its firmware after the port opens.
    static constexpr int kHandshakeMs = 5000;

    BoardSession(std::unique_ptr<LinkPort> port, std::string device);
    ~BoardSession() override;

    // Opens the port and repeats the handshake's requests every second until
    // the board names its firmware; the error for the user otherwise.
    std::optional<std::string> Connect();

    TLink& link() { return link_; }
    // Milliseconds since the session began.
    uint64_t Now() const { return static_cast<uint64_t>(clock_.elapsed()); }
    // Runs for ms milliseconds; what arrives meanwhile is dispatched.
    void Wait(int ms);
    // The port failed while open (the device went away); its message.
    const std::optional<std::string>& failure() const { return failure_; }

    // Sees every byte read from the board, in order (forwarding).
    void SetByteTap(std::function<void(std::span<const uint8_t>)> tap) { tap_ = std::move(tap); }

    // Every message routed to a window, for the command that runs.
    void SetEvents(LinkEvents* events) { events_ = events; }

    // A progress line on standard error, overwritten by the next, when
    // standard error is a terminal; EndProgress closes it.
    void Progress(const std::string& text);
    void EndProgress();

private:
    void ReadPort();

    // LinkEvents: everything goes to the command's handler.
    void OnMissionItem(Payload item) override { events_->OnMissionItem(item); }
    void OnFlashArea(uint8_t type, Payload p) override { events_->OnFlashArea(type, p); }
    void OnConfigBlock(uint8_t block_id, Payload q) override {
        events_->OnConfigBlock(block_id, q);
    }

    std::unique_ptr<LinkPort> port_;
    std::string device_;
    TLink link_;
    LinkEvents no_events_;
    LinkEvents* events_ = &no_events_;
    QElapsedTimer clock_;
    std::optional<std::string> failure_;
    std::function<void(std::span<const uint8_t>)> tap_;
    bool show_progress_ = false;
    bool progress_open_ = false;
};

}  // namespace sky::cli
