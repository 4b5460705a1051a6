#pragma once
// Serves a simulated board on a socket on 127.0.0.1 instead of a
// pseudo-terminal: TCP (one station at a time; a new connection replaces the
// old one) or UDP (answers go to the sender of the last datagram). The
// board's clock follows the real one, as on the terminal.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "boardsim/simulated_board.h"

namespace sky::sim {

class NetRunner {
public:
    enum class Kind { tcp, udp };

    // Binds 127.0.0.1:port (0 picks a free port); throws std::runtime_error
    // on failure.
    NetRunner(Kind kind, uint16_t port);
    ~NetRunner();
    NetRunner(const NetRunner&) = delete;
    NetRunner& operator=(const NetRunner&) = delete;

    uint16_t port() const { return port_; }
    // The port name a station opens: "tcp:127.0.0.1:P" or "udpout:127.0.0.1:P".
    std::string StationPortName() const;

    // Runs until stop is set; notes of the board go to note.
    void Serve(SimulatedBoard& board, const std::atomic<bool>& stop,
               const std::function<void(const std::string&)>& note);

private:
    void AcceptStation(const std::function<void(const std::string&)>& note);
    void DropStation();
    void ReadStation(SimulatedBoard& board);
    void Flush();

    Kind kind_;
    int socket_ = -1;   // listening (TCP) or bound (UDP)
    int station_ = -1;  // the connected station (TCP)
    uint16_t port_ = 0;
    bool has_peer_ = false;
    uint8_t peer_[128] = {};  // sockaddr_storage of the last UDP sender
    unsigned peer_size_ = 0;
    std::deque<uint8_t> pending_;
};

}  // namespace sky::sim
