/*
 * Joins the simulator's UDP traffic to the link and walks the user through setting FlightGear up.
 * A datagram that UDPsimRx receives goes to the bridge together with the live link, and a reply,
 * if there is one, leaves through UDPsimTx. The folder shown in fg_path is the state that the
 * setup steps share: ApplyPath shows and checks it, and the install and launch handlers read it
 * back from the widget. Listen starts the receiving side, and LoadPath must have run before a
 * newly chosen folder can be stored.
 */
#include "console/flightgear_group.h"

#include <QDir>
#include <QGridLayout>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>

#include "console/dialogs.h"
#include "console/flightgear_setup.h"
#include "platform/udp_socket.h"
#include "platform/widget_helpers.h"

namespace sky::console {
namespace {

constexpr const char* kWrongPath = "Wrong PATH!";

QString CannotStart(const QString& reason) {
    return QStringLiteral("FlightGear cannot be started: %1").arg(reason);
}

}  // namespace

// The install and launch buttons start disabled because the initial ".\" has not been checked;
// ApplyPath switches them later. The reply port given to UDPsimTx here is a starting value that
// Listen replaces.
FlightGearGroup::FlightGearGroup(TLink& link, Dialogs& dialogs, QWidget* parent)
    : QGroupBox("FlightGear Simulator", parent), link_(link), dialogs_(dialogs) {
    setObjectName("GroupBox5");
    auto* grid = new QGridLayout(this);
    fg_status = MakeLabel(this, "fg_status", "No Link");
    Button11 = MakeButton(this, "Button11", "Set path...",
                          "The FlightGear data folder (it holds \"Protocol\" and \"version\")");
    Button12 = MakeButton(this, "Button12", "install TQ");
    Button13 = MakeButton(this, "Button13", "Launch FlightGear");
    fg_path = new QLineEdit(".\\", this);
    fg_path->setObjectName("fg_path");
    fg_path->setReadOnly(true);
    fg_enabled = MakeCheckBox(this, "fg_enabled", "Enable Simulation");
    Button12->setEnabled(false);
    Button13->setEnabled(false);
    UDPsimRx = new UdpReceiver(this);
    UDPsimRx->setObjectName("UDPsimRx");
    UDPsimTx = new UdpSender(simbridge::kReplyPort, this);
    UDPsimTx->setObjectName("UDPsimTx");

    grid->addWidget(fg_enabled, 0, 0);
    grid->addWidget(fg_status, 0, 1);
    grid->addWidget(fg_path, 1, 0, 1, 2);
    grid->addWidget(Button11, 2, 0);
    grid->addWidget(Button12, 2, 1);
    grid->addWidget(Button13, 3, 0, 1, 2);

    connect(UDPsimRx, &UdpReceiver::DatagramReceived, this,
            [this](const QByteArray& datagram) { UDPsimRxUDPRead(datagram); });
    connect(Button11, &QPushButton::clicked, this, [this] { Button11Click(); });
    connect(Button12, &QPushButton::clicked, this, [this] { Button12Click(); });
    connect(Button13, &QPushButton::clicked, this, [this] { Button13Click(); });
}

bool FlightGearGroup::Listen(uint16_t rx_port, uint16_t tx_port, QString* error) {
    // The reply port is set before listening starts, so the first datagram handled is already
    // answered to the right port.
    UDPsimTx->SetPort(tx_port);
    return UDPsimRx->Listen(rx_port, error);
}

// Keeps a pointer to the store, not a copy, so the store must outlive its use in Button11Click. A
// stored folder that has since vanished is still shown, with both buttons off.
void FlightGearGroup::LoadPath(SettingsAccess& settings) {
    settings_ = &settings;
    ApplyPath(QString::fromStdString(settings.LoadText("FG_PATH", ".\\")));
}

bool FlightGearGroup::ApplyPath(const QString& path) {
    // The text changes even when the check fails: a refused folder stays on show while the buttons
    // are disabled.
    fg_path->setText(path);
    const bool data_folder = IsFlightGearDataFolder(path.toStdString());
    Button12->setEnabled(data_folder);
    Button13->setEnabled(data_folder);
    return data_folder;
}

void FlightGearGroup::ShowLinkStatus() {
    fg_status->setText(QString::fromStdString(bridge_.TakeLinkStatus()));
}

void FlightGearGroup::UDPsimRxUDPRead(const QByteArray& datagram) {
    // A view of the datagram's own storage, valid only during this call.
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(datagram.data()),
                                         static_cast<size_t>(datagram.size()));
    const TSimOutcome outcome =
        bridge_.OnDatagram(bytes, fg_enabled->isChecked(), link_, link_.builder);
    // Reported before the reply is looked at, so a new attitude reaches the window even when there
    // is nothing to send back.
    if (outcome.attitude_changed && attitude_changed_) attitude_changed_();
    // Without a reply the input label keeps its previous text as well.
    if (!outcome.reply) return;
    UDPsimTx->Send(QByteArray::fromStdString(*outcome.reply));
    if (sim_input_label_) {
        sim_input_label_->setText(QString::fromStdString(SimInputText(link_.telemetry)));
    }
}

void FlightGearGroup::Button11Click() {
    // The dialog opens at the shown folder if it exists, otherwise in the current directory.
    const QString start = QDir(fg_path->text()).exists() ? fg_path->text() : QStringLiteral(".");
    QString folder = dialogs_.ChooseFolder("FlightGear data folder", start);
    // An empty result means that no folder was chosen; path, buttons and settings stay as they
    // were.
    if (folder.isEmpty()) return;
    if (!folder.endsWith('/')) folder += '/';
    if (!ApplyPath(folder)) {
        dialogs_.Warning(kWrongPath);
        return;
    }
    // Reached only by a folder that passed the check, so a refused one is never stored and the
    // next LoadPath brings back the earlier one.
    if (settings_) settings_->SaveText("FG_PATH", folder.toStdString());
}

void FlightGearGroup::Button12Click() {
    const std::string folder = fg_path->text().toStdString();
    // Checked again at the click, since the folder may have been moved or deleted after the button
    // was enabled.
    if (!IsFlightGearDataFolder(folder)) {
        dialogs_.Warning(kWrongPath);
        return;
    }
    std::string error;
    if (!InstallProtocol(plugin_folder_.toStdString(), folder, &error)) {
        dialogs_.Error(
            QStringLiteral("TQ installation error!\n%1").arg(QString::fromStdString(error)));
        return;
    }
    dialogs_.Information("TQ Plugin installed!");
}

void FlightGearGroup::Button13Click() {
    // Gives the full path of the executable, or an empty string when the search path has none.
    const QString program = QStandardPaths::findExecutable(flightgear::kProgram);
    if (program.isEmpty()) {
        dialogs_.Error(CannotStart(
            QStringLiteral("the program \"%1\" is not on the PATH.").arg(flightgear::kProgram)));
        return;
    }
    std::string profile, error;
    // The profile is read at each launch, so edits to it take effect without restarting the
    // station.
    if (!ReadLauncherProfile(plugin_folder_.toStdString(), &profile, &error)) {
        dialogs_.Error(CannotStart(QString::fromStdString(error)));
        return;
    }
    QStringList arguments;
    for (const std::string& argument :
         FlightGearArguments(profile, fg_path->text().toStdString())) {
        arguments.append(QString::fromStdString(argument));
    }
    // Its own process, not a child that would end with the station.
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!process.startDetached()) dialogs_.Error(CannotStart(process.errorString()));
}

}  // namespace sky::console
