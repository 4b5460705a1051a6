#pragma once
// A station whose settings file and logs live in a temporary folder and whose
// only port is the simulated board "SIM", for tests that drive the station
// as a user does.

#include <QPushButton>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "apps/skyconsole/station.h"
#include "boardsim/sim_port.h"
#include "platform/port_discovery.h"
#include "tests/support/pty_pair.h"
#include "tests/support/source_dir.h"

namespace sky::console {

inline StationServices SimStationServices(
    const QTemporaryDir& folder,
    std::function<void(const QString&)> show_message = [](const QString&) {}) {
    StationServices services;
    services.open_port = [](const QString& name) -> std::unique_ptr<LinkPort> {
        if (name != kSimPortName) return nullptr;
        return std::make_unique<SimPort>();
    };
    services.list_ports = [] { return QStringList{kSimPortName}; };
    services.show_message = std::move(show_message);
    services.ask = [](const QString&) { return true; };  // closing while armed: yes
    services.store_path = folder.filePath("tq_data").toStdString();
    services.sim_rx_port = 0;  // any free port: tests run side by side
    services.log_folder = folder.path().toStdString();
    services.image_folder = QString::fromStdString((sky::test::SourceDir() / "img").string());
    return services;
}

// Connects the started station to "SIM"; true once the board has identified itself.
inline bool ConnectToSim(Station& station) {
    station.link_group().Button1->click();
    return test::ProcessUntil([&] { return station.link().flags.version_ok; });
}

}  // namespace sky::console
