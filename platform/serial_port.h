#pragma once
// A serial device (USB virtual COM port, radio modem or pseudo-terminal) at
// 8 data bits, no parity, 1 stop bit, RTS off, no flow control. The board
// link runs at 57600 baud with DTR on; the NMEA output at 38400 with DTR off.

#include <QSerialPort>
#include <QString>

#include "platform/link_port.h"
#include "platform/modem_manager.h"

namespace sky {

struct SerialLineSettings {
    qint32 baud_rate;
    bool dtr;
};
inline constexpr SerialLineSettings kBoardLine{57600, true};
inline constexpr SerialLineSettings kNmeaLine{38400, false};

// What to tell a user who may not open device_path: the device's group and
// the command that adds the user to it (not offered for the root group).
QString SerialPermissionAdvice(const QString& device_path);

class SerialPort : public LinkPort {
    Q_OBJECT
public:
    static constexpr qint64 kReceiveBufferSize = 16384;

    // device is a name Qt SerialPort accepts: "ttyUSB0" or a full path.
    explicit SerialPort(const QString& device, SerialLineSettings line = kBoardLine,
                        QObject* parent = nullptr);
    ~SerialPort() override;

    QString DeviceName() const { return device_; }

    bool Open(QString* error) override;
    void Close() override;
    void Purge() override;
    int64_t BytesAvailable() const override;
    int64_t Read(uint8_t* out, int64_t max) override;
    int64_t BytesToWrite() const override;

    bool IsOpen() const override;
    void Write(std::span<const uint8_t> frame) override;

private:
    void OnError(QSerialPort::SerialPortError error);

    QString device_;
    SerialLineSettings line_;
    QSerialPort port_;
    ModemProbeWatch probe_watch_;
};

}  // namespace sky
