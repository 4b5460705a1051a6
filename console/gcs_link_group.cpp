/*
 * Puts the connection to the board into a group box: choosing a port, connecting, the
 * once-a-second link texts, and forwarding frames to another station. User actions go to GcsLink
 * and its forwarder, and their signals come back to update the widgets. Settings should be loaded
 * before the port list is filled and the last port selected, because both use the loaded values.
 * Rebuilding the list loses the selection, so the code that refreshes it takes a PortChoice first
 * and reselects afterwards.
 */
#include "console/gcs_link_group.h"

#include <QGridLayout>
#include <QInputDialog>

#include "platform/dialog_owner.h"
#include "platform/display_theme.h"
#include "platform/elided_label.h"
#include "platform/net_port_name.h"

namespace sky::console {
namespace {

// Returns the widget it names, so creation and naming fit into one member initializer.
template <typename T>
T* Named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

}  // namespace

GcsLinkGroup::GcsLinkGroup(GcsLink& link, PortLister list_ports, MessageSink show_message,
                           QWidget* parent)
    : QGroupBox(QStringLiteral("GCS Link"), parent),
      ComboBox1(Named(new QComboBox(this), "ComboBox1")),
      Button1(Named(new QPushButton(QStringLiteral("Connect"), this), "Button1")),
      Button22(Named(new QPushButton(QStringLiteral("?"), this), "Button22")),
      Label10(Named(new QLabel(QStringLiteral("Bitrate 0 bps"), this), "Label10")),
      Label11(Named(new QLabel(QStringLiteral("Lost"), this), "Label11")),
      LinkSilence(Named(new ElidedLabel(this), "LinkSilence")),
      ForwardButton(Named(new QPushButton(QStringLiteral("Forward to..."), this), "ForwardButton")),
      ForwardStatus(Named(new ElidedLabel(this), "ForwardStatus")),
      ForwardNote(Named(new QLabel(QStringLiteral("Commands from the watching station are not "
                                                  "relayed to the board."),
                                   this),
                        "ForwardNote")),
      link_(link),
      list_ports_(std::move(list_ports)),
      show_message_(std::move(show_message)),
      prompt_([this](const QString& suggested) -> std::optional<QString> {
          bool ok = false;
          const QString text = QInputDialog::getText(
              DialogOwner(this), QStringLiteral("Forward to"),
              QStringLiteral("Send a copy of the board's frames to the UDP address HOST:PORT\n"
                             "(another station watches it with the port udp:PORT):"),
              QLineEdit::Normal, suggested, &ok);
          // Cancel gives no value, which is distinct from OK with an empty text: the latter is
          // still passed on to the forwarder, whose error is then shown.
          if (!ok) return std::nullopt;
          return text;
      }) {
    setObjectName(QStringLiteral("GroupBox2"));
    BuildLayout();
    connect(Button1, &QPushButton::clicked, this, &GcsLinkGroup::Button1Click);
    connect(Button22, &QPushButton::clicked, this, &GcsLinkGroup::Button22Click);
    connect(ForwardButton, &QPushButton::clicked, this, &GcsLinkGroup::ForwardClick);
    connect(&link_, &GcsLink::LinkLost, this, &GcsLinkGroup::OnLinkLost);
    // A host name to forward to that did not resolve (looked up meanwhile).
    connect(&link_.forwarder(), &UdpFrameForwarder::Failed, this, [this](const QString& message) {
        ShowNotForwarding();
        show_message_(message);
    });
    // Queued: the advice comes from inside a read, and a message box there
    // would take further reads into its own event loop.
    connect(
        &link_, &GcsLink::LinkAdvice, this,
        [this](const QString& message) { show_message_(message); }, Qt::QueuedConnection);
    connect(&link_, &GcsLink::LinkInterrupted, this, [this](const QString& message) {
        interrupted_ = message;
        // Shows the interruption at once instead of at the next LinkTick; the empty argument means
        // that no silence text is known here.
        ShowNotice(QString());
    });
    connect(&link_, &GcsLink::LinkResumed, this, [this] {
        interrupted_.clear();
        ShowNotice(QString());
    });
}

void GcsLinkGroup::BuildLayout() {
    // Typed device paths (a pseudo-terminal, /dev/serial/by-id/...) are accepted too.
    ComboBox1->setEditable(true);
    // Typed text is not added to the list by the combo box itself; entries come from
    // RefreshPortList.
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setMinimumContentsLength(12);
    ComboBox1->setToolTip(QStringLiteral(
        "A serial device, SIM (the simulated board), or a network link typed as "
        "tcp:HOST:PORT, udp:PORT (listens on 127.0.0.1; udp:0.0.0.0:PORT listens on all "
        "interfaces) or udpout:HOST:PORT"));
    Button22->setToolTip(QStringLiteral("Refresh COM-ports list"));
    Button22->setFixedWidth(28);
    SetTextTone(LinkSilence, TextTone::kAlarm);
    QFont bold = LinkSilence->font();
    bold.setBold(true);
    LinkSilence->setFont(bold);
    // Hidden until ShowNotice has a text for it.
    LinkSilence->hide();
    ForwardButton->setToolTip(QStringLiteral(
        "Send a copy of every good frame from the board to a UDP address, for a second "
        "station watching on udp:PORT. Commands from the watching station are not relayed "
        "to the board."));
    ForwardStatus->setText(QStringLiteral("Not forwarding"));
    ForwardNote->setWordWrap(true);
    ForwardNote->hide();

    auto* grid = new QGridLayout(this);
    grid->addWidget(ComboBox1, 0, 0, 1, 2);
    grid->addWidget(Button22, 0, 2);
    grid->addWidget(Button1, 0, 3);
    grid->addWidget(Label10, 1, 0, 1, 2);
    grid->addWidget(Label11, 1, 2, 1, 2);
    grid->addWidget(LinkSilence, 2, 0, 1, 4);
    grid->addWidget(ForwardButton, 3, 0);
    grid->addWidget(ForwardStatus, 3, 1, 1, 3);
    grid->addWidget(ForwardNote, 4, 0, 1, 4);
}

// Keeps the pointer for saving in Button1Click, so the store must outlive this group's use of it.
// Only reads the values; the combo box changes with RefreshPortList and SelectLastPort.
void GcsLinkGroup::LoadPortSettings(SettingsAccess& settings) {
    settings_ = &settings;
    recent_ = ParseRecentLinkPorts(settings.LoadText(kRecentLinkPortsKey, ""));
    last_port_ = QString::fromStdString(settings.LoadText(kLastLinkPortKey, ""));
}

void GcsLinkGroup::SelectLastPort() {
    // Needs a filled list. A port that is not found gives -1, and the first item is taken instead.
    const int found = ComboBox1->findText(last_port_);
    ComboBox1->setCurrentIndex(found >= 0 ? found : 0);
    // The system lists bare device names: a path was typed by the user and
    // is typed again; a listed device that is gone leaves the first item.
    if (found < 0 && last_port_.startsWith(QLatin1Char('/'))) ComboBox1->setEditText(last_port_);
}

void GcsLinkGroup::RefreshPortList() {
    // Clearing also drops the current choice and the typed text; callers that want them back must
    // save them beforehand.
    ComboBox1->clear();
    const QStringList ports = list_ports_();
    ComboBox1->addItems(ports);
    // Recent network names follow the system's devices, so a device's index does not depend on how
    // many names are remembered.
    for (const std::string& name : recent_) ComboBox1->addItem(QString::fromStdString(name));
    // The NMEA output takes serial devices only.
    emit PortListChanged(ports);
}

void GcsLinkGroup::Button1Click() {
    if (link_.connected()) {
        // Disconnect does not emit LinkLost, so the widgets are updated from here.
        link_.Disconnect();
        ShowDisconnected();
        return;
    }
    const QString device = ComboBox1->currentText().trimmed();
    if (device.isEmpty()) {
        show_message_(QStringLiteral("No COM devices found!"));
        // A device plugged in since the last refresh shows up now, ready for the next click.
        RefreshPortList();
        ComboBox1->setCurrentIndex(0);
        return;
    }
    QString error;
    if (!link_.Connect(device, &error)) {
        show_message_(error);
        return;
    }
    // Remembered only after a successful connection, so mistyped addresses do not fill the recent
    // names. Serial devices are left out because the system lists them itself.
    if (IsNetPortName(device.toStdString())) {
        RememberLinkPort(recent_, device.toStdString());
        if (settings_ != nullptr)
            settings_->SaveText(kRecentLinkPortsKey, JoinRecentLinkPorts(recent_));
    }
    last_port_ = device;
    if (settings_ != nullptr) settings_->SaveText(kLastLinkPortKey, device.toStdString());
    Button1->setText(QStringLiteral("Disconnect"));
    // The port cannot be changed while it is in use; ShowDisconnected unlocks the box.
    ComboBox1->setEnabled(false);
    emit ConnectionChanged(true);
}

// Shared by the user's disconnect and a lost link. The interruption text is cleared too, or the
// next LinkTick would show it again for a port that is gone.
void GcsLinkGroup::ShowDisconnected() {
    Button1->setText(QStringLiteral("Connect"));
    ComboBox1->setEnabled(true);
    interrupted_.clear();
    LinkSilence->hide();
    emit ConnectionChanged(false);

    // Taken before the refresh, which empties the box.
    const PortChoice choice = CurrentChoice();
    RefreshPortList();
    Reselect(choice, choice.index);
}

GcsLinkGroup::PortChoice GcsLinkGroup::CurrentChoice() const {
    const int index = ComboBox1->currentIndex();
    const QString text = ComboBox1->currentText();
    // In an editable box the text can differ from the selected item: with "ttyUSB0" selected and
    // "/dev/pts/3" typed over it, the index is still that of "ttyUSB0", so the text has to decide.
    const bool typed = index < 0 || ComboBox1->itemText(index) != text;
    return {index, text, typed || IsNetPortName(text.toStdString())};
}

// A system device keeps its place in the list; a network name or a typed
// one is found again by its text (a network name just used moves to the
// front of the recent ones), or stays typed in the box.
void GcsLinkGroup::Reselect(const PortChoice& choice, int index) {
    // For example, "udp:5000" at index 4 that moved to index 2 is selected at 2. A system device
    // skips this search and goes straight to the index given.
    if (choice.by_name) {
        const int found = ComboBox1->findText(choice.text);
        if (found >= 0) {
            ComboBox1->setCurrentIndex(found);
            return;
        }
    }
    ComboBox1->setCurrentIndex(index);
    // Must follow setCurrentIndex, which overwrites the edit text with that of the item it
    // selects.
    if (choice.by_name) ComboBox1->setEditText(choice.text);
}

// The message comes last: a message box may block until it is closed, and by then the widgets
// already show the disconnected state.
void GcsLinkGroup::OnLinkLost(const QString& message) {
    emit PortFailed();
    ShowDisconnected();
    show_message_(message);
}

void GcsLinkGroup::Button22Click() {
    const PortChoice choice = CurrentChoice();
    RefreshPortList();
    // The list may have become shorter: index 4 with 3 items left becomes 2. An empty list gives
    // -1, which means no selection.
    Reselect(choice, std::min(choice.index, ComboBox1->count() - 1));
}

// Meant to run once a second. The supervisor's tick yields all three texts together, so it should
// be called from one place only.
void GcsLinkGroup::LinkTick() {
    const LinkSecondTexts texts = link_.supervisor().SecondTick();
    Label10->setText(QString::fromStdString(texts.bitrate));
    Label11->setText(QString::fromStdString(texts.packets));
    ShowNotice(QString::fromStdString(texts.silence));
}

void GcsLinkGroup::ShowNotice(const QString& silence) {
    // A reconnecting link says so; it outranks the silence it causes. A
    // watched link says why nothing sent from here reaches the board.
    const QString text = !interrupted_.isEmpty() ? interrupted_
                         : link_.watching()      ? QString::fromLatin1(kWatchingText)
                                                 : silence;
    // An empty text hides the label, so the notice disappears by itself once its cause is over.
    LinkSilence->setText(text);
    LinkSilence->setVisible(!text.isEmpty());
}

// One button for both directions: the forwarder's own state decides whether a click stops or asks
// for an address, so no separate flag can get out of step.
void GcsLinkGroup::ForwardClick() {
    UdpFrameForwarder& forwarder = link_.forwarder();
    if (forwarder.active()) {
        forwarder.Stop();
        ShowNotForwarding();
        return;
    }
    const std::optional<QString> address = prompt_(QString::fromLatin1(kDefaultForward));
    if (address) StartForwarding(*address);
}

// On failure the button and texts stay as they were. Success can still be followed by the
// forwarder's Failed signal when a host name does not resolve, and that handler undoes the texts
// set here.
bool GcsLinkGroup::StartForwarding(const QString& address) {
    QString error;
    if (!link_.forwarder().Start(address, &error)) {
        show_message_(error);
        return false;
    }
    ForwardButton->setText(QStringLiteral("Stop forwarding"));
    ForwardStatus->setText(QStringLiteral("Forwarding to %1").arg(link_.forwarder().target()));
    ForwardNote->show();
    return true;
}

// Changes only the widgets; stopping the forwarder is left to the caller. It restores the same
// texts that the constructor and BuildLayout set.
void GcsLinkGroup::ShowNotForwarding() {
    ForwardButton->setText(QStringLiteral("Forward to..."));
    ForwardStatus->setText(QStringLiteral("Not forwarding"));
    ForwardNote->hide();
}

}  // namespace sky::console
