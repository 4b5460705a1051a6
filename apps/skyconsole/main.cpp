// The ground station: one copy at a time, the main window shown, the rest
// built around the Station.
#include <QApplication>
#include <QMessageBox>
#include <exception>
#include <memory>

#include "apps/skyconsole/station.h"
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

std::unique_ptr<sky::LinkPort> OpenLinkPort(const QString& name) {
    if (name == sky::kSimPortName) return nullptr;  // the simulated board is not built in yet
    return std::make_unique<sky::SerialPort>(name);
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

    sky::StationServices services;
    services.open_port = OpenLinkPort;
    services.list_ports = sky::DiscoverLinkPorts;
    services.show_message = ShowMessage;
    sky::Station station(std::move(services));
    station.Start();
    return app.exec();
}
