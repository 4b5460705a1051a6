#pragma once
// The board link over a serial device (USB virtual COM port, radio modem or
// pseudo-terminal) with the fixed settings the board expects: 57600 baud,
// 8 data bits, no parity, 1 stop bit, DTR on, RTS off, no flow control.

#include <QSerialPort>
#include <QString>

#include "platform/link_port.h"

namespace sky {

class SerialPort : public LinkPort {
    Q_OBJECT
public:
    static constexpr qint32 kBaudRate = 57600;
    static constexpr qint64 kReceiveBufferSize = 16384;

    // device is a name Qt SerialPort accepts: "ttyUSB0" or a full path.
    explicit SerialPort(const QString& device, QObject* parent = nullptr);
    ~SerialPort() override;

    QString DeviceName() const { return device_; }

    bool Open(QString* error) override;
    void Close() override;
    void Purge() override;
    int64_t BytesAvailable() const override;
    int64_t Read(uint8_t* out, int64_t max) override;

    bool IsOpen() const override;
    void Write(std::span<const uint8_t> frame) override;

private:
    void OnError(QSerialPort::SerialPortError error);

    QString device_;
    QSerialPort port_;
};

}  // namespace sky
