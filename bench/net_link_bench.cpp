// The network link ports carrying the board's frames into the dispatcher on
// 127.0.0.1: bytes go in through a plain socket, come out of the port on the
// event loop in 250-byte chunks as the station reads them, and are framed and
// dispatched. Bytes per second are the figure; the radio links are far slower.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>
#include <vector>

#include "link/capture_port.h"
#include "link/link.h"
#include "link/message_types.h"
#include "platform/tcp_link_port.h"
#include "platform/udp_link_port.h"

namespace {

using namespace sky;

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "net_link_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Telemetry as the board sends it: attitude, radio, servos, navigation, GPS.
std::vector<uint8_t> TelemetryFrames(size_t at_least) {
    std::vector<uint8_t> out;
    const std::vector<std::vector<uint8_t>> frames = {
        EncodeFrame(msg::kAttitude, std::vector<uint8_t>(12, 0x11)),
        EncodeFrame(30, std::vector<uint8_t>(16, 0x22)),
        EncodeFrame(31, std::vector<uint8_t>(16, 0x33)),
        EncodeFrame(33, std::vector<uint8_t>(24, 0x44)),
        EncodeFrame(34, std::vector<uint8_t>(30, 0x55)),
    };
    while (out.size() < at_least)
        for (const auto& f : frames) out.insert(out.end(), f.begin(), f.end());
    return out;
}

// Reads what the port announces as the station does and feeds the link.
void Drain(LinkPort& port, TLink& link) {
    uint8_t chunk[250];
    for (int64_t n; (n = port.Read(chunk, sizeof chunk)) > 0;)
        link.Feed(std::span<const uint8_t>(chunk, static_cast<size_t>(n)));
}

// Runs the event loop until the link has seen `bytes` in all; false when
// nothing more arrived for a second (datagrams lost), so a run never hangs.
bool WaitFor(TLink& link, uint64_t bytes, uint64_t& seen) {
    QElapsedTimer quiet;
    quiet.start();
    while (seen < bytes) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (link.stats.bytes_received > 0) quiet.restart();
        seen += link.stats.bytes_received;
        link.stats.bytes_received = 0;
        if (quiet.elapsed() > 1000) return false;
    }
    return true;
}

void BM_TcpPortIntoDispatcher(benchmark::State& state) {
    App();
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    TcpLinkPort port("127.0.0.1", server.serverPort());
    TLink link;
    QObject::connect(&port, &LinkPort::RxChar, [&] { Drain(port, link); });
    port.Open(nullptr);
    while (!server.hasPendingConnections()) QCoreApplication::processEvents();
    std::unique_ptr<QTcpSocket> board(server.nextPendingConnection());
    // The board side writes through the plain socket, blocking.
    const int fd = static_cast<int>(board->socketDescriptor());
    const std::vector<uint8_t> block = TelemetryFrames(64 * 1024);
    uint64_t sent = 0, seen = 0;
    for (auto _ : state) {
        for (size_t at = 0; at < block.size();) {
            const ssize_t n = ::send(fd, block.data() + at, block.size() - at, MSG_DONTWAIT);
            if (n > 0)
                at += static_cast<size_t>(n);
            else
                QCoreApplication::processEvents();
        }
        sent += block.size();
        if (!WaitFor(link, sent, seen)) {
            state.SkipWithError("bytes were lost");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(sent));
    state.counters["bad_frames"] = link.stats.bad_frames;
}
BENCHMARK(BM_TcpPortIntoDispatcher)->UseRealTime()->Unit(benchmark::kMillisecond);

// Datagrams of datagram_size bytes (whole frames each) from the board's
// socket to a listening port; a bounded batch at a time, so the kernel
// queue never overflows and nothing is lost.
void BM_UdpPortIntoDispatcher(benchmark::State& state) {
    App();
    const size_t datagram_size = static_cast<size_t>(state.range(0));
    // Port 0: any free port (a name typed by a user needs a real one).
    UdpLinkPort port(NetPortName{NetTransport::udp_listen, "127.0.0.1", 0});
    if (!port.Open(nullptr)) {
        state.SkipWithError("cannot listen on 127.0.0.1");
        return;
    }
    TLink link;
    QObject::connect(&port, &LinkPort::RxChar, [&] { Drain(port, link); });
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port.local_port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Whole frames cut to about datagram_size bytes.
    const std::vector<uint8_t> frames = TelemetryFrames(64 * 1024);
    std::vector<std::span<const uint8_t>> datagrams;
    for (size_t at = 0; at < frames.size();) {
        size_t end = at;
        while (end < frames.size() &&
               (end == at || end - at + frames[end + 1] + 2 <= datagram_size))
            end += frames[end + 1] + 2u;
        datagrams.emplace_back(frames.data() + at, end - at);
        at = end;
    }
    // A batch at a time is queued in the kernel (the sending is not timed:
    // the board's side is another machine), then read by the port. The
    // kernel's queue counts each datagram at well over its size.
    constexpr size_t kBatch = 64;
    uint64_t sent = 0, seen = 0;
    size_t next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (size_t i = 0; i < kBatch; ++i, next = (next + 1) % datagrams.size()) {
            const auto& d = datagrams[next];
            ::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            sent += d.size();
        }
        state.ResumeTiming();
        if (!WaitFor(link, sent, seen)) {
            state.SkipWithError("datagrams were lost");
            break;
        }
    }
    ::close(fd);
    state.SetBytesProcessed(static_cast<int64_t>(sent));
    state.counters["datagrams"] = benchmark::Counter(
        static_cast<double>(kBatch * state.iterations()), benchmark::Counter::kIsRate);
    state.counters["bad_frames"] = link.stats.bad_frames;
}
BENCHMARK(BM_UdpPortIntoDispatcher)
    ->Arg(1)
    ->Arg(1024)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// Noise from a stranger on a listening port: every datagram is checked for
// a frame and dropped. Datagrams per second bound what a flood costs.
void BM_UdpPortDropsNoise(benchmark::State& state) {
    App();
    // Port 0: any free port (a name typed by a user needs a real one).
    UdpLinkPort port(NetPortName{NetTransport::udp_listen, "127.0.0.1", 0});
    if (!port.Open(nullptr)) {
        state.SkipWithError("cannot listen on 127.0.0.1");
        return;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port.local_port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::vector<uint8_t> noise(512, 0xA5);
    uint64_t sent = 0;
    for (auto _ : state) {
        for (int i = 0; i < 64; ++i)
            ::sendto(fd, noise.data(), noise.size(), 0, reinterpret_cast<sockaddr*>(&to),
                     sizeof to);
        sent += 64;
        QElapsedTimer quiet;
        quiet.start();
        while (port.ignored_datagrams() < sent && quiet.elapsed() < 1000)
            QCoreApplication::processEvents();
        if (port.ignored_datagrams() < sent) {
            state.SkipWithError("datagrams were lost");
            break;
        }
    }
    ::close(fd);
    state.counters["datagrams"] =
        benchmark::Counter(static_cast<double>(sent), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_UdpPortDropsNoise)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
