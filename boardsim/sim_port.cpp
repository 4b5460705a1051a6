#include "boardsim/sim_port.h"

#include <algorithm>

namespace sky {

SimPort::SimPort(sim::BoardOptions options, QObject* parent)
    : LinkPort(parent), board_(std::move(options)) {
    timer_.setInterval(kTickMs);
    connect(&timer_, &QTimer::timeout, this, &SimPort::Tick);
}

bool SimPort::Open(QString* /*error*/) {
    if (!open_) {
        open_ = true;
        clock_.start();
        clock_ms_ = 0;
        timer_.start();
    }
    return true;
}

void SimPort::Close() {
    open_ = false;
    timer_.stop();
    received_.clear();
}

void SimPort::Purge() {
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
        collect_queued_ = true;
        QMetaObject::invokeMethod(this, &SimPort::Collect, Qt::QueuedConnection);
    }
}

void SimPort::Tick() {
    const qint64 now = clock_.elapsed();
    if (now > clock_ms_) {
        board_.Advance(static_cast<uint32_t>(now - clock_ms_));
        clock_ms_ = now;
    }
    Collect();
}

void SimPort::Collect() {
    collect_queued_ = false;
    if (!open_) return;
    const std::vector<uint8_t> bytes = board_.TakeOutput();
    if (bytes.empty()) return;
    received_.insert(received_.end(), bytes.begin(), bytes.end());
    emit RxChar();
}

}  // namespace sky
