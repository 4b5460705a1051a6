#pragma once
// The port "SIM": an in-process simulated board behind the same interface as
// a serial port. A timer moves the board's clock with the real one; what the
// board answers is announced with RxChar from the event loop, never from
// inside Write, so the station reads it through its usual receive path.

#include <QElapsedTimer>
#include <QTimer>
#include <deque>
#include <memory>
#include <string>

#include "boardsim/simulated_board.h"
#include "platform/link_port.h"

namespace sky {

class SimPort : public LinkPort {
    Q_OBJECT
public:
    static constexpr int kTickMs = 20;

    explicit SimPort(sim::BoardOptions options = {}, QObject* parent = nullptr);
    // A port that cannot open: Open fails with this reason.
    static std::unique_ptr<SimPort> Failing(QString reason);

    bool Open(QString* error) override;
    void Close() override;
    void Purge() override;
    int64_t BytesAvailable() const override;
    int64_t Read(uint8_t* out, int64_t max) override;

    bool IsOpen() const override { return open_; }
    void Write(std::span<const uint8_t> frame) override;

private:
    // Moves the board's clock, collects its output and announces it.
    void Tick();
    void Collect();

    sim::SimulatedBoard board_;
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 clock_ms_ = 0;
    bool open_ = false;
    QString open_error_;
    bool collect_queued_ = false;
    std::deque<uint8_t> received_;
};

// The setting that holds the in-process board's options, written as on the
// boardsim command line ("--drop-received-every 7"); empty by default.
inline constexpr const char* kSimFaultsKey = "Sim faults";

// The port "SIM" set up by that text; a text that does not parse gives a port
// whose Open fails and says why.
std::unique_ptr<SimPort> MakeSimPort(const std::string& options_text);

}  // namespace sky
