#pragma once
// A byte port the station talks to the board through: a serial device, the
// in-process simulated board ("SIM") or a network link (TCP, UDP). Receive
// notifications arrive on the window thread; the station then reads what is
// waiting.

#include <QObject>
#include <QString>
#include <cstdint>

#include "link/packet_builder.h"

namespace sky {

class LinkPort : public QObject, public PortWriter {
    Q_OBJECT
public:
    using QObject::QObject;

    // Opens the port; on failure returns false with a message naming the device.
    virtual bool Open(QString* error) = 0;
    virtual void Close() = 0;
    // Drops whatever is waiting in either direction.
    virtual void Purge() = 0;
    virtual int64_t BytesAvailable() const = 0;
    // Reads up to max bytes that are waiting; returns how many were read.
    virtual int64_t Read(uint8_t* out, int64_t max) = 0;
    // Bytes written but not yet sent on.
    virtual int64_t BytesToWrite() const { return 0; }

signals:
    // Bytes are waiting to be read.
    void RxChar();
    // The device failed while open (unplugged, read error); the port is closed.
    void Failed(const QString& message);
    // Something the user should know about the port, which stays open
    // (another program writing to the board).
    void Advice(const QString& message);
    // A port that reconnects by itself (TCP) lost its peer: it stays open and
    // tries again until closed. Resumed follows when it is back.
    void Interrupted(const QString& message);
    void Resumed();
};

}  // namespace sky
