/*
 * Puts a simulated board behind a TCP or UDP socket on the loopback address. Serve is the loop: it
 * waits briefly for input, passes what arrived to the board, turns the board's clock and sends the
 * pending output, all on the calling thread. TCP serves one station at a time and a new connection
 * replaces the old; UDP answers whoever sent last. The sockets do not block, so a slow station
 * cannot hold up the board's time.
 */
#include "boardsim/net_runner.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "boardsim/board_clock.h"

namespace sky::sim {
namespace {

// Bounds the wait in poll, and with it the delay before the clock turns again or a stop request is
// noticed.
constexpr int kPollMs = 10;
// Output nobody reads is dropped beyond this, as a serial line would lose it.
constexpr size_t kMaxPending = 64 * 1024;
// A UDP bridge sends what it has in datagrams of at most this size.
constexpr size_t kDatagramBytes = 1024;

// Reads errno, so it must be called before another library call can change it.
[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

NetRunner::NetRunner(Kind kind, uint16_t port) : kind_(kind) {
    socket_ = ::socket(AF_INET, kind == Kind::tcp ? SOCK_STREAM : SOCK_DGRAM, 0);
    if (socket_ < 0) Fail("cannot open a socket");
    const int on = 1;
    if (kind == Kind::tcp) setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // close may overwrite errno, and the message should give the reason bind failed.
        const int saved = errno;
        ::close(socket_);
        errno = saved;
        Fail("cannot bind 127.0.0.1:" + std::to_string(port));
    }
    if (kind == Kind::tcp && ::listen(socket_, 4) != 0) Fail("cannot listen");
    socklen_t size = sizeof address;
    // Port 0 lets the system pick a free port, so the real number is read back for
    // StationPortName.
    getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    SetNonBlocking(socket_);
}

NetRunner::~NetRunner() {
    DropStation();
    if (socket_ >= 0) ::close(socket_);
}

std::string NetRunner::StationPortName() const {
    return std::string(kind_ == Kind::tcp ? "tcp" : "udpout") +
           ":127.0.0.1:" + std::to_string(port_);
}

void NetRunner::AcceptStation(const std::function<void(const std::string&)>& note) {
    const int fd = ::accept(socket_, nullptr, nullptr);
    if (fd < 0) return;
    if (station_ >= 0) note("a new station replaces the connected one");
    DropStation();
    station_ = fd;
    SetNonBlocking(station_);
    const int on = 1;
    // Sends small frames at once instead of holding them back to be joined with later ones.
    setsockopt(station_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

void NetRunner::DropStation() {
    if (station_ >= 0) ::close(station_);
    station_ = -1;
    // Output meant for the old station must not reach the next one, perhaps starting in the middle
    // of a frame.
    pending_.clear();
}

void NetRunner::ReadStation(SimulatedBoard& board) {
    std::vector<uint8_t> input(65536);
    if (kind_ == Kind::tcp) {
        const ssize_t n = ::read(station_, input.data(), input.size());
        // Zero bytes means the station closed the connection; EAGAIN and EINTR only mean nothing
        // was read this time.
        if (n > 0) {
            board.Receive(std::span<const uint8_t>(input.data(), static_cast<size_t>(n)));
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            DropStation();  // the station went; wait for the next one
        }
        return;
    }
    // The limit keeps a steady stream of datagrams from stopping the clock; the rest wait for the
    // next turn.
    for (int i = 0; i < 256; ++i) {
        sockaddr_storage from{};
        socklen_t from_size = sizeof from;
        const ssize_t n = ::recvfrom(socket_, input.data(), input.size(), 0,
                                     reinterpret_cast<sockaddr*>(&from), &from_size);
        if (n < 0) return;
        // Replies follow the latest sender, and even an empty datagram is enough to register one.
        std::memcpy(peer_, &from, std::min<size_t>(from_size, sizeof peer_));
        peer_size_ = from_size;
        has_peer_ = true;
        board.Receive(std::span<const uint8_t>(input.data(), static_cast<size_t>(n)));
    }
}

void NetRunner::Flush() {
    if (kind_ == Kind::udp) {
        while (has_peer_ && !pending_.empty()) {
            uint8_t chunk[kDatagramBytes];
            const size_t n = std::min(pending_.size(), sizeof chunk);
            std::copy_n(pending_.begin(), n, chunk);
            // Bytes leave pending_ after a successful send, so a failed one is tried again on the
            // next turn.
            if (::sendto(socket_, chunk, n, 0, reinterpret_cast<const sockaddr*>(peer_),
                         peer_size_) < 0)
                break;
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
        }
        if (!has_peer_) pending_.clear();  // nobody to send to yet
    } else {
        while (station_ >= 0 && !pending_.empty()) {
            uint8_t chunk[4096];
            const size_t n = std::min(pending_.size(), sizeof chunk);
            std::copy_n(pending_.begin(), n, chunk);
            // Without MSG_NOSIGNAL, writing to a station that has gone would raise SIGPIPE and by
            // default end the program.
            const ssize_t written = ::send(station_, chunk, n, MSG_NOSIGNAL);
            if (written <= 0) break;  // full; try again later
            pending_.erase(pending_.begin(), pending_.begin() + written);
        }
        if (station_ < 0) pending_.clear();
    }
    // Drops the oldest bytes and keeps the newest 64 KiB.
    if (pending_.size() > kMaxPending)
        pending_.erase(pending_.begin(), pending_.end() - kMaxPending);
}

void NetRunner::Serve(SimulatedBoard& board, const std::atomic<bool>& stop,
                      const std::function<void(const std::string&)>& note) {
    BoardClock clock;
    while (!stop) {
        pollfd fds[2] = {{socket_, POLLIN, 0}, {station_, POLLIN, 0}};
        const int ready = poll(fds, station_ >= 0 ? 2 : 1, kPollMs);
        if (ready > 0) {
            if (kind_ == Kind::tcp && (fds[0].revents & POLLIN)) AcceptStation(note);
            if (kind_ == Kind::udp && (fds[0].revents & POLLIN)) ReadStation(board);
            // AcceptStation may just have replaced the station, and the polled events would then
            // belong to the old socket. The new one was opened while the old was still open, so
            // their numbers differ.
            if (kind_ == Kind::tcp && station_ >= 0 && fds[1].fd == station_ &&
                (fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
                ReadStation(board);
        }
        // Also runs when poll timed out, so the board's time goes on while the station is silent
        // or absent.
        clock.Turn(board, pending_);
        Flush();
        for (const std::string& text : board.TakeNotes()) note(text);
    }
}

}  // namespace sky::sim
