#pragma once
// The "GPS NMEA output" group: a second serial port (Comm2) that receives
// one $GPRMC sentence for every GPS message from the board.

#include <QGroupBox>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "link/telemetry.h"
#include "mission/nmea.h"
#include "platform/link_port.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace sky::console {

// Creates the output port for a device: 38400 baud, 8 data bits, no parity,
// 1 stop bit, no flow control, DTR and RTS off.
using LinkPortFactory = std::function<std::unique_ptr<LinkPort>(const QString& device)>;
using PortNameProvider = std::function<QStringList()>;
using UtcClock = std::function<TUtcTime()>;

class TNmeaOutput : public QGroupBox {
    Q_OBJECT
public:
    // The output buffer a port is opened with; sentences are dropped when
    // 100 bytes or less of it are free.
    static constexpr int kOutputBufferSize = 4096;

    TNmeaOutput(LinkPortFactory make_port, const PortNameProvider& port_names,
                std::function<void(const QString&)> show_error, UtcClock clock,
                QWidget* parent = nullptr);
    ~TNmeaOutput() override;

    // Builds one sentence from the live record and writes it when there is room.
    void SendNmeaFix(const TTelemetry& t);

    // A new port list: its first entry is selected.
    void SetPortNames(const QStringList& names);

    void Button10Click();  // Start
    void Button11Click();  // Stop

private:
    void Comm2RxChar();
    void Comm2Failed(const QString& message);
    int FreeOutputSpace() const;
    void ShowPortState(bool open);

    LinkPortFactory make_port_;
    std::function<void(const QString&)> show_error_;
    UtcClock clock_;
    std::unique_ptr<LinkPort> Comm2;
    QComboBox* ComboBox2;
    QPushButton* Button10;
    QPushButton* Button11;
    QLabel* Label6;
    QLabel* Label7;
};

}  // namespace sky::console
