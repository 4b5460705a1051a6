#include "platform/serial_port.h"

#include <grp.h>
#include <sys/stat.h>

#include <QFile>

#include "platform/modem_manager.h"
#include "platform/serial_lock.h"

namespace sky {

namespace {

// The file behind a port name, as Qt SerialPort finds it: a name that is not
// a path ("ttyUSB0", "pts/3") is in /dev.
QString DevicePath(const QString& device) {
    const bool path = device.startsWith(QLatin1Char('/')) ||
                      device.startsWith(QLatin1String("./")) ||
                      device.startsWith(QLatin1String("../"));
    return path ? device : QStringLiteral("/dev/") + device;
}

}  // namespace

QString SerialPermissionAdvice(const QString& device_path) {
    QString advice = QStringLiteral("You have no permission to use %1.").arg(device_path);
    struct stat st {};
    if (::stat(QFile::encodeName(device_path).constData(), &st) != 0 || st.st_gid == 0) {
        return advice;
    }
    const group* owner = ::getgrgid(st.st_gid);
    if (owner == nullptr) return advice;
    const QString name = QString::fromLocal8Bit(owner->gr_name);
    return advice + QStringLiteral(
                        " Its users are the members of the group \"%1\": add yourself with\n"
                        "    sudo usermod -aG %1 $USER\n"
                        "then log out and in again.")
                        .arg(name);
}

SerialPort::SerialPort(const QString& device, SerialLineSettings line, QObject* parent)
    : LinkPort(parent), device_(device), line_(line) {
    connect(&port_, &QSerialPort::readyRead, this, &LinkPort::RxChar);
    connect(&port_, &QSerialPort::errorOccurred, this, &SerialPort::OnError);
}

SerialPort::~SerialPort() { Close(); }

bool SerialPort::Open(QString* error) {
    port_.setPortName(device_);
    port_.setBaudRate(line_.baud_rate);
    port_.setDataBits(QSerialPort::Data8);
    port_.setParity(QSerialPort::NoParity);
    port_.setStopBits(QSerialPort::OneStop);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    port_.setReadBufferSize(kReceiveBufferSize);
    // A lock left empty by a program killed while writing it would refuse
    // the port for half a minute as if it were someone else's.
    RemoveStaleSerialLock(QFile::encodeName(DevicePath(device_)).toStdString());
    if (!port_.open(QIODevice::ReadWrite)) {
        if (error != nullptr) {
            *error = QStringLiteral("Cannot open port %1: %2").arg(device_, port_.errorString());
            if (port_.error() == QSerialPort::PermissionError) {
                // Qt reports a port another program holds (EBUSY) as a
                // permission error too; the group would not help there.
                const QString path = DevicePath(device_);
                const std::string busy =
                    BusyPortAdvice(QFile::encodeName(path).toStdString(),
                                   OpenErrno(QFile::encodeName(path).toStdString()));
                *error += QLatin1Char('\n') + (busy.empty() ? SerialPermissionAdvice(path)
                                                            : QString::fromStdString(busy));
            }
        }
        return false;
    }
    // Pseudo-terminals and some adapters have no modem lines; the link works
    // without them, so a refusal here is not an open failure.
    port_.setDataTerminalReady(line_.dtr);
    port_.setRequestToSend(false);
    port_.clearError();
    probe_watch_ = ModemProbeWatch();
    return true;
}

void SerialPort::Close() {
    if (port_.isOpen()) port_.close();
}

void SerialPort::Purge() {
    if (port_.isOpen()) port_.clear(QSerialPort::AllDirections);
}

int64_t SerialPort::BytesAvailable() const { return port_.bytesAvailable(); }

int64_t SerialPort::Read(uint8_t* out, int64_t max) {
    if (!port_.isOpen()) return 0;
    const qint64 n = port_.read(reinterpret_cast<char*>(out), max);
    if (n <= 0) return 0;
    if (probe_watch_.Feed(std::span<const uint8_t>(out, static_cast<size_t>(n)))) {
        emit Advice(QString::fromStdString(
            ModemProbeAdvice(QFile::encodeName(DevicePath(device_)).toStdString())));
    }
    return n;
}

int64_t SerialPort::BytesToWrite() const { return port_.bytesToWrite(); }

bool SerialPort::IsOpen() const { return port_.isOpen(); }

void SerialPort::Write(std::span<const uint8_t> frame) {
    if (port_.isOpen()) {
        port_.write(reinterpret_cast<const char*>(frame.data()), static_cast<qint64>(frame.size()));
    }
}

void SerialPort::OnError(QSerialPort::SerialPortError error) {
    // Unplugging the adapter (or any read or write failure) leaves a port
    // that will never work again; close it and say so instead of going quiet.
    const bool fatal = error == QSerialPort::ResourceError || error == QSerialPort::ReadError ||
                       error == QSerialPort::WriteError;
    if (!fatal || !port_.isOpen()) return;
    // A vanished device is reported by Qt as a resource error whose system
    // text is whatever errno last held ("Resource temporarily unavailable"):
    // name the cause instead.
    const QString path = DevicePath(device_);
    const bool gone = error == QSerialPort::ResourceError || !QFile::exists(path);
    const QString message =
        QStringLiteral("The port %1 stopped working: %2")
            .arg(path, gone ? QStringLiteral("the device was unplugged or switched off")
                            : port_.errorString());
    port_.close();
    emit Failed(message);
}

}  // namespace sky
