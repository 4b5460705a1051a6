/*
 * Carries a board conversation on a Qt event loop. Wait spins that loop so the port's signals can
 * run ReadPort, which feeds the link, and the link's events go on to the handler the command has
 * set. A port failure is only noted in failure_, so callers look at failure() after waiting.
 * Connect has to come first, since it opens the port and gives it to the link's builder.
 */
#include "apps/skyconsole-cli/board_session.h"

#include <unistd.h>

#include <QEventLoop>
#include <QTimer>
#include <cstdio>

#include "console/link_supervisor.h"

namespace sky::cli {

BoardSession::BoardSession(std::unique_ptr<LinkPort> port, std::string device)
    : port_(std::move(port)), device_(std::move(device)), show_progress_(isatty(STDERR_FILENO)) {
    clock_.start();
    link_.SetEvents(this);
    connect(port_.get(), &LinkPort::RxChar, this, &BoardSession::ReadPort);
    connect(port_.get(), &LinkPort::Failed, this, [this](const QString& message) {
        failure_ = message.toStdString();
        link_.flags.connected = false;
    });
    connect(port_.get(), &LinkPort::Advice, this, [this](const QString& message) {
        EndProgress();
        std::fprintf(stderr, "skyconsole-cli: %s\n", message.toUtf8().constData());
    });
}

BoardSession::~BoardSession() {
    EndProgress();
    if (port_->IsOpen()) port_->Close();
}

std::optional<std::string> BoardSession::Connect() {
    QString error;
    if (!port_->Open(&error)) return error.toStdString();
    port_->Purge();
    link_.builder.SetPort(port_.get());
    link_.flags.connected = true;
    // Cleared so that only an answer to this handshake ends the loop below; a value left set would
    // report success at once.
    link_.flags.version_ok = false;
    console::LinkSupervisor supervisor(link_);
    // The board is asked who it is, without switching its telemetry on.
    supervisor.SetRateSource([] { return console::TelemetryRateItems{-1, -1, -1, -1, -1, -1}; });
    const uint64_t start = Now();
    uint64_t next_poll = start;
    // Polls fall due at 0, 1000, 2000, 3000 and 4000 ms, so a silent board is asked five times
    // before the 5000 ms run out.
    while (!link_.flags.version_ok && Now() - start < kHandshakeMs) {
        if (failure_) return *failure_;
        if (Now() >= next_poll) {
            supervisor.HandshakePoll();
            next_poll += 1000;
        }
        Wait(50);
    }
    if (link_.flags.version_ok) return std::nullopt;
    return "The board on " + device_ + " did not answer within " +
           std::to_string(kHandshakeMs / 1000) + " s.";
}

void BoardSession::ReadPort() {
    uint8_t chunk[250];
    // The buffer is reused on each pass, so a tap must copy the bytes it wants to keep.
    for (int64_t n; (n = port_->Read(chunk, sizeof chunk)) > 0;) {
        const std::span<const uint8_t> bytes(chunk, static_cast<size_t>(n));
        link_.Feed(bytes);
        if (tap_) tap_(bytes);
    }
}

void BoardSession::Wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void BoardSession::Progress(const std::string& text) {
    if (!show_progress_) return;
    // Padding to 60 columns wipes the tail of a longer text shown before.
    std::fprintf(stderr, "\r%-60s", text.c_str());
    std::fflush(stderr);
    progress_open_ = true;
}

void BoardSession::EndProgress() {
    if (!progress_open_) return;
    std::fputs("\n", stderr);
    progress_open_ = false;
}

}  // namespace sky::cli
