/*
 * Turns a TCP socket into a link port whose connection is driven by a policy object. Socket
 * signals and a periodic timer feed events and the current time to policy_; the action it returns
 * goes through Act, which starts, aborts or gives up an attempt. The outcome reaches the owner as
 * Failed, Interrupted or Resumed. Everything hangs on Open, which starts both the clock and the
 * timer.
 */
#include "platform/tcp_link_port.h"

#include <QSignalBlocker>

namespace sky {

// Only wires things up: no connection is made and no timer runs until Open.
TcpLinkPort::TcpLinkPort(QString host, uint16_t port, QObject* parent)
    : LinkPort(parent), host_(std::move(host)), port_(port) {
    timer_.setInterval(kPollMs);
    connect(&timer_, &QTimer::timeout, this, &TcpLinkPort::Poll);
    connect(&socket_, &QTcpSocket::readyRead, this, &LinkPort::RxChar);
    connect(&socket_, &QTcpSocket::connected, this, &TcpLinkPort::OnConnected);
    connect(&socket_, &QTcpSocket::disconnected, this,
            [this] { OnDown(QStringLiteral("the connection was closed")); });
    connect(&socket_, &QTcpSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError) { OnDown(socket_.errorString()); });
}

// Close aborts with the socket's signals blocked, so the handlers connected above don't run on a
// half-destroyed object.
TcpLinkPort::~TcpLinkPort() { Close(); }

QString TcpLinkPort::Name() const { return QStringLiteral("tcp:%1:%2").arg(host_).arg(port_); }

bool TcpLinkPort::Open(QString*) {
    // The clock must start before Now() is read below, as policy times count from here.
    clock_.start();
    last_error_.clear();
    timer_.start();
    Act(policy_.Start(Now()));
    return true;
}

void TcpLinkPort::Close() {
    // The policy stops first, then the timer, so no later poll can begin another attempt.
    policy_.Stop();
    timer_.stop();
    AbortSocket();
}

// Drops received bytes only; what waits to be sent stays queued.
void TcpLinkPort::Purge() { socket_.skip(socket_.bytesAvailable()); }

int64_t TcpLinkPort::BytesAvailable() const { return socket_.bytesAvailable(); }

int64_t TcpLinkPort::Read(uint8_t* out, int64_t max) {
    const qint64 n = socket_.read(reinterpret_cast<char*>(out), max);
    // A read error (-1) and no data both come back as 0, so callers can't tell them apart.
    return n > 0 ? n : 0;
}

int64_t TcpLinkPort::BytesToWrite() const { return socket_.bytesToWrite(); }

bool TcpLinkPort::IsOpen() const {
    // The policy may still say up after the socket has dropped, so the socket's own state is asked
    // as well.
    if (policy_.up()) return socket_.state() == QAbstractSocket::ConnectedState;
    return policy_.state() == ReconnectPolicy::State::first_try &&
           socket_.state() != QAbstractSocket::UnconnectedState;
}

void TcpLinkPort::Write(std::span<const uint8_t> frame) {
    if (!IsOpen()) return;
    socket_.write(reinterpret_cast<const char*>(frame.data()), static_cast<qint64>(frame.size()));
}

void TcpLinkPort::Act(ReconnectPolicy::Action action) {
    switch (action) {
        case ReconnectPolicy::Action::none:
            return;
        case ReconnectPolicy::Action::start_attempt:
            StartAttempt();
            return;
        case ReconnectPolicy::Action::abort_attempt:
            AbortSocket();
            return;
        // The final action: with the timer stopped, nothing polls the policy again until Open is
        // called anew.
        case ReconnectPolicy::Action::give_up: {
            AbortSocket();
            timer_.stop();
            QString message = QStringLiteral("Cannot connect to %1 within %2 s")
                                  .arg(Name())
                                  .arg(ReconnectPolicy::kConnectLimitMs / 1000);
            if (!last_error_.isEmpty()) message += QStringLiteral(": ") + last_error_;
            emit Failed(message);
            return;
        }
    }
}

void TcpLinkPort::StartAttempt() {
    // connectToHost needs an unconnected socket, so whatever is left of the last attempt goes
    // first.
    AbortSocket();
    socket_.connectToHost(host_, port_);
}

void TcpLinkPort::AbortSocket() {
    // An abandoned socket says nothing more: its errors are not news.
    const QSignalBlocker quiet(socket_);
    socket_.abort();
}

void TcpLinkPort::OnConnected() {
    // Read before Connected() changes the policy's state; it tells a reconnection, which emits
    // Resumed, from a first connection.
    const bool was_lost = policy_.lost();
    policy_.Connected(Now());
    // Commands go out at once instead of waiting for more to fill a packet.
    socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    last_error_.clear();
    if (was_lost) emit Resumed();
}

void TcpLinkPort::OnDown(const QString& reason) {
    // Taken before Failed() moves the policy on, so Interrupted reports the loss of a working link
    // and not each failed retry.
    const bool was_up = policy_.up();
    last_error_ = reason;
    const ReconnectPolicy::Action action = policy_.Failed(Now());
    if (was_up) {
        emit Interrupted(QStringLiteral("Link lost: reconnecting to %1 every %2 s (%3)")
                             .arg(Name())
                             .arg(ReconnectPolicy::kRetryMs / 1000)
                             .arg(reason));
    }
    Act(action);
}

void TcpLinkPort::Poll() { Act(policy_.Poll(Now())); }

}  // namespace sky
