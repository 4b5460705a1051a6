// The ground station: one copy at a time (a second start brings the running
// copy's window to the front), the main window shown, the rest built around
// the Station.
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <cstdio>
#include <exception>
#include <memory>

#include "apps/skyconsole/station.h"
#include "base/suite_version.h"
#include "boardsim/sim_port.h"
#include "platform/dialog_owner.h"
#include "platform/first_frame_report.h"
#include "platform/net_link_ports.h"
#include "platform/port_discovery.h"
#include "platform/sdl_joysticks.h"
#include "platform/serial_port.h"
#include "platform/single_instance.h"
#include "platform/suite_folders.h"

namespace {

// Shown in a box and on standard error, for a station started from a terminal.
void ShowFailure(const QString& text) {
    std::fprintf(stderr, "skyconsole: %s\n", text.toLocal8Bit().constData());
    QMessageBox::critical(sky::DialogOwner(QApplication::activeWindow()), QApplication::applicationName(), text);
}

QString FailureText(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("An unexpected error occurred.");
    }
}

// A failure escaping an event handler is shown, and the program carries on.
class StationApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            ShowFailure(FailureText(std::current_exception()));
        }
        return false;
    }
};

// "SIM" is the simulated board inside the program, set up by the setting
// "Sim faults" (read when the port opens, after the store is open); network
// names (tcp:, udp:, udpout:) are network links; any other name is a serial
// device.
std::unique_ptr<sky::LinkPort> OpenLinkPort(const QString& name, sky::SettingsAccess* settings) {
    if (name == sky::kSimPortName) {
        return sky::MakeSimPort(settings != nullptr ? settings->LoadText(sky::kSimFaultsKey, "")
                                                    : std::string());
    }
    if (std::unique_ptr<sky::LinkPort> net = sky::MakeNetLinkPort(name)) return net;
    return std::make_unique<sky::SerialPort>(name);
}

std::unique_ptr<sky::LinkPort> OpenNmeaPort(const QString& name) {
    return std::make_unique<sky::SerialPort>(name, sky::kNmeaLine);
}

void ShowMessage(const QString& text) {
    QMessageBox::information(sky::DialogOwner(QApplication::activeWindow()), QApplication::applicationName(), text);
}

int RunStation(StationApplication& app) {
    sky::SingleInstanceLock instance(QStringLiteral("skyconsoleexe"));
    switch (instance.Acquire()) {
        case sky::SingleInstanceLock::Result::acquired:
            break;
        case sky::SingleInstanceLock::Result::running:
            // The running copy is the station: its window comes to the front.
            if (instance.ActivateRunning()) return 0;
            ShowFailure(QStringLiteral("skyconsole is already running"));
            return 1;
        case sky::SingleInstanceLock::Result::failed:
            ShowFailure(instance.Error());
            return 1;
    }

    const sky::SuiteFolders folders = sky::EnterSuiteFolders();
    sky::SdlJoysticks joysticks;
    sky::console::StationServices services;
    services.image_folder = QDir(folders.share).filePath(QStringLiteral("img"));
    services.plugin_folder = QDir(folders.share).filePath(QStringLiteral("redist"));
    services.joysticks = &joysticks;
    sky::SettingsAccess* settings = nullptr;  // the station's store, once it exists
    services.open_port = [&settings](const QString& name) { return OpenLinkPort(name, settings); };
    services.open_nmea_port = OpenNmeaPort;
    services.list_ports = sky::DiscoverLinkPorts;
    services.show_message = ShowMessage;
    sky::console::Station station(std::move(services));
    settings = &station.store();
    QWidget& window = station.main_window();
    instance.Listen([&window] {
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
        window.raise();
        window.activateWindow();
    });
    sky::ReportFirstFrameIfAsked(window);
    station.Start();
    return app.exec();
}

}  // namespace

constexpr const char* kUsage =
    "Usage: skyconsole [--help | --version]\n"
    "The Talvane Q ground control station: the autopilot board's live telemetry,\n"
    "commands and configuration, missions on a satellite map, flight logs, joystick\n"
    "control and the FlightGear simulation bridge. The board's serial port is chosen\n"
    "in the window.\n"
    "\n"
    "Options:\n"
    "  --help     show this text\n"
    "  --version  show the suite's version\n";

int main(int argc, char** argv) {
    if (sky::PrintInfoIfAsked(argc, argv, "skyconsole", kUsage)) return 0;
    StationApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("skyconsole"));
    // What escapes start-up or the event loop ends the program with a message
    // instead of an abort.
    try {
        return RunStation(app);
    } catch (...) {
        ShowFailure(FailureText(std::current_exception()));
        return 1;
    }
}
