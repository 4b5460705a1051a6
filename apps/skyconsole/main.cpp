// The ground station: one copy at a time, the main window shown, the rest
// built around the Station.
#include <QApplication>
#include <QMessageBox>
#include <exception>
#include <memory>

#include "apps/skyconsole/station.h"
#include "boardsim/sim_port.h"
#include "platform/port_discovery.h"
#include "platform/serial_port.h"
#include "platform/single_instance.h"

namespace {

// A failure escaping an event handler is shown, and the program carries on.
class StationApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            QMessageBox::critical(activeWindow(), applicationName(), QString::fromUtf8(e.what()));
        }
        return false;
    }
};

// "SIM" is the simulated board inside the program; any other name is a serial device.
std::unique_ptr<sky::LinkPort> OpenLinkPort(const QString& name) {
    if (name == sky::kSimPortName) return std::make_unique<sky::SimPort>();
    return std::make_unique<sky::SerialPort>(name);
}

std::unique_ptr<sky::LinkPort> OpenNmeaPort(const QString& name) {
    return std::make_unique<sky::SerialPort>(name, sky::kNmeaLine);
}

void ShowMessage(const QString& text) {
    QMessageBox::information(QApplication::activeWindow(), QApplication::applicationName(), text);
}

}  // namespace

int main(int argc, char** argv) {
    StationApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("skyconsole"));
    sky::SingleInstanceLock instance(QStringLiteral("skyconsoleexe"));
    if (!instance.Acquire()) return 0;

    sky::console::StationServices services;
    services.open_port = OpenLinkPort;
    services.open_nmea_port = OpenNmeaPort;
    services.list_ports = sky::DiscoverLinkPorts;
    services.show_message = ShowMessage;
    sky::console::Station station(std::move(services));
    station.Start();
    return app.exec();
}
