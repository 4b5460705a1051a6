/*
 * Puts the board behind the port interface, driven by the Qt event loop. Write feeds the board and
 * Tick moves its clock; both lead to Collect, which moves the answers into received_ and emits
 * RxChar, after which Read drains them. Without a running event loop nothing arrives.
 */
#include "boardsim/sim_port.h"

#include <algorithm>

#include "boardsim/board_cli.h"

namespace sky {

SimPort::SimPort(sim::BoardOptions options, QObject* parent)
    : LinkPort(parent), board_(std::move(options)) {
    timer_.setInterval(kTickMs);
    connect(&timer_, &QTimer::timeout, this, &SimPort::Tick);
}

std::unique_ptr<SimPort> SimPort::Failing(QString reason) {
    auto port = std::make_unique<SimPort>();
    port->open_error_ = std::move(reason);
    return port;
}

std::unique_ptr<SimPort> MakeSimPort(const std::string& options_text) {
    sim::BoardArguments parsed = sim::ParseBoardOptionText(options_text);
    if (!parsed.ok) {
        return SimPort::Failing(
            QStringLiteral("The setting \"%1\" is not usable: %2")
                .arg(QString::fromLatin1(kSimFaultsKey), QString::fromStdString(parsed.error)));
    }
    return std::make_unique<SimPort>(std::move(parsed.options));
}

bool SimPort::Open(QString* error) {
    if (!open_error_.isEmpty()) {
        if (error != nullptr) *error = open_error_;
        return false;
    }
    if (!open_) {
        open_ = true;
        clock_.start();
        // Restarted together with clock_; an old, larger value would hold the board still until
        // the new clock caught up.
        clock_ms_ = 0;
        timer_.start();
    }
    return true;
}

void SimPort::Close() {
    // A Collect still queued at this point finds the port closed and announces nothing.
    open_ = false;
    timer_.stop();
    received_.clear();
}

void SimPort::Purge() {
    // Output the board holds but Collect has not fetched is thrown away too, or it would turn up
    // after the purge.
    board_.TakeOutput();
    received_.clear();
}

int64_t SimPort::BytesAvailable() const { return static_cast<int64_t>(received_.size()); }

int64_t SimPort::Read(uint8_t* out, int64_t max) {
    const auto n = static_cast<size_t>(std::clamp<int64_t>(max, 0, BytesAvailable()));
    std::copy_n(received_.begin(), n, out);
    received_.erase(received_.begin(), received_.begin() + static_cast<std::ptrdiff_t>(n));
    return static_cast<int64_t>(n);
}

void SimPort::Write(std::span<const uint8_t> frame) {
    if (!open_) return;
    board_.Receive(frame);
    // The answer is collected from the event loop, like bytes from a device.
    if (!collect_queued_) {
        // Several writes before the event loop runs share one queued Collect.
        collect_queued_ = true;
        QMetaObject::invokeMethod(this, &SimPort::Collect, Qt::QueuedConnection);
    }
}

void SimPort::Tick() {
    const qint64 now = clock_.elapsed();
    if (now > clock_ms_) {
        // Advances by the time really passed, not by kTickMs, so a late tick catches up: from 20
        // to 65 ms it moves 45.
        board_.Advance(static_cast<uint32_t>(now - clock_ms_));
        clock_ms_ = now;
    }
    Collect();
}

void SimPort::Collect() {
    // Cleared before RxChar goes out, so a Write made while handling the signal can queue the next
    // Collect.
    collect_queued_ = false;
    if (!open_) return;
    const std::vector<uint8_t> bytes = board_.TakeOutput();
    if (bytes.empty()) return;
    received_.insert(received_.end(), bytes.begin(), bytes.end());
    emit RxChar();
}

}  // namespace sky
