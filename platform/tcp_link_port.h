#pragma once
// The board behind a TCP server ("tcp:HOST:PORT", a Wi-Fi serial bridge): a
// client that must connect within 5 s, and that reconnects by itself every
// 2 s after the connection drops until it is closed. The timing is
// ReconnectPolicy's; this class only moves the socket.

#include <QElapsedTimer>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

#include "platform/link_port.h"
#include "platform/reconnect_policy.h"

namespace sky {

class TcpLinkPort : public LinkPort {
    Q_OBJECT
public:
    static constexpr int kPollMs = 100;

    TcpLinkPort(QString host, uint16_t port, QObject* parent = nullptr);
    ~TcpLinkPort() override;

    // "tcp:HOST:PORT", as messages name it.
    QString Name() const;
    // Starts connecting and returns true; a first connection that fails or
    // takes longer than 5 s is reported through Failed.
    bool Open(QString* error) override;
    void Close() override;
    void Purge() override;
    int64_t BytesAvailable() const override;
    int64_t Read(uint8_t* out, int64_t max) override;
    int64_t BytesToWrite() const override;

    // Connected, or making the first connection (what is written meanwhile
    // goes out once it is made). Nothing is kept for a lost connection.
    bool IsOpen() const override;
    void Write(std::span<const uint8_t> frame) override;

    const ReconnectPolicy& policy() const { return policy_; }

private:
    uint64_t Now() const { return static_cast<uint64_t>(clock_.elapsed()); }
    void Act(ReconnectPolicy::Action action);
    void StartAttempt();
    void AbortSocket();
    void OnConnected();
    void OnDown(const QString& reason);
    void Poll();

    QString host_;
    uint16_t port_;
    QTcpSocket socket_;
    QTimer timer_;
    QElapsedTimer clock_;
    ReconnectPolicy policy_;
    QString last_error_;
};

}  // namespace sky
