#pragma once
// A real pseudo-terminal pair standing in for the board: the station opens
// the device path, the test reads and writes the other side.

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace sky::test {

class PtyPair {
public:
    PtyPair() {
        char name[256] = {};
        if (openpty(&board_, &station_, name, nullptr, nullptr) != 0) return;
        termios raw{};
        tcgetattr(station_, &raw);
        cfmakeraw(&raw);
        tcsetattr(station_, TCSANOW, &raw);
        fcntl(board_, F_SETFL, fcntl(board_, F_GETFL) | O_NONBLOCK);
        path_ = QString::fromLocal8Bit(name);
    }
    ~PtyPair() {
        CloseBoard();
        if (station_ >= 0) close(station_);
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool ok() const { return !path_.isEmpty(); }
    // The device the station opens.
    const QString& path() const { return path_; }

    void BoardWrite(std::span<const uint8_t> bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = write(board_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
            } else {
                QCoreApplication::processEvents();  // let the station drain its side
            }
        }
    }
    // Everything the station has written so far.
    std::vector<uint8_t> BoardRead() {
        std::vector<uint8_t> out;
        uint8_t chunk[512];
        ssize_t n;
        while ((n = read(board_, chunk, sizeof chunk)) > 0) out.insert(out.end(), chunk, chunk + n);
        return out;
    }
    // Unplugs the board: the station's side sees a hang-up.
    void CloseBoard() {
        if (board_ >= 0) close(board_);
        board_ = -1;
    }

private:
    int board_ = -1;
    int station_ = -1;  // kept open so the device stays usable between opens
    QString path_;
};

// Processes events until done() holds; false if it never does (a stuck test
// fails instead of hanging).
inline bool ProcessUntil(const std::function<bool()>& done) {
    QDeadlineTimer deadline(10000);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Collects what the board side receives until at least n bytes are there.
inline std::vector<uint8_t> BoardReadAtLeast(PtyPair& pty, size_t n) {
    std::vector<uint8_t> out;
    ProcessUntil([&] {
        auto more = pty.BoardRead();
        out.insert(out.end(), more.begin(), more.end());
        return out.size() >= n;
    });
    return out;
}

}  // namespace sky::test
