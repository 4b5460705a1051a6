#include "apps/skyconsole/station.h"

#include <QCloseEvent>
#include <QLocale>
#include <QVBoxLayout>

#include "link/message_types.h"

namespace sky {

Station::Station(StationServices services, QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      store_(services_.store_path),
      gcs_link_(link_, services_.open_port),
      window_(std::make_unique<QMainWindow>()) {
    link_.SetEvents(this);

    auto* central = new QWidget(window_.get());
    auto* layout = new QVBoxLayout(central);
    link_group_ =
        new GcsLinkGroup(gcs_link_, services_.list_ports, services_.show_message, central);
    layout->addWidget(link_group_);
    layout->addStretch();
    window_->setCentralWidget(central);
    window_->setObjectName(QStringLiteral("Form1"));
    window_->installEventFilter(this);

    timer1_.setInterval(kSecondTickMs);
    timer2_.setInterval(kTenthTickMs);
    connect(&timer1_, &QTimer::timeout, this, &Station::OnSecondTick);
    connect(&timer2_, &QTimer::timeout, this, &Station::OnTenthTick);
}

Station::~Station() {
    window_->removeEventFilter(this);
    link_.SetEvents(nullptr);
}

void Station::Start() { window_->show(); }

bool Station::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_.get()) {
        if (event->type() == QEvent::Show && !shown_) {
            shown_ = true;
            FormShow();
        } else if (event->type() == QEvent::Close) {
            FormClose();
        }
    }
    return QObject::eventFilter(watched, event);
}

void Station::FormShow() {
    if (!store_.OpenStore()) {
        TellUserLater(QStringLiteral("The settings file cannot be used (%1). The station runs "
                                     "with default settings, and settings will not be saved.")
                          .arg(QString::fromStdString(store_.OpenError())));
    }
    QLocale::setDefault(QLocale::c());  // "." as the decimal separator everywhere
    link_group_->RefreshPortList();
    link_group_->ComboBox1->setCurrentIndex(0);
    window_->setWindowTitle(
        QStringLiteral("Talvane Q Ground Control Station build %1").arg(kBuildNumber));
    board_codes_ = LoadBoardCodes(store_);
    timer1_.start();
    timer2_.start();
}

void Station::FormClose() {
    if (closed_) return;
    closed_ = true;
    gcs_link_.Disconnect(/*purge_first=*/true);
    timer1_.stop();
    timer2_.stop();
    store_.CloseStore();
}

void Station::OnSecondTick() { link_group_->LinkTick(); }

void Station::OnTenthTick() {
    if (link_.flags.ConfigEchoGuard > 0) --link_.flags.ConfigEchoGuard;
    ConfigTickFlag = true;
    TickFlag = true;
}

void Station::OnTelemetry(uint8_t type) {
    if (type == msg::kFirmwareVersion) link_group_->ShowBoardVersion(link_.telemetry.fw_version);
}

void Station::OnFirmwareWarning(const std::string& text) {
    TellUserLater(QString::fromStdString(text));
}

// Messages raised inside a show event or the receive path are shown once
// that event has finished, so a modal box never runs inside them.
void Station::TellUserLater(const QString& text) {
    QTimer::singleShot(0, this, [this, text] { services_.show_message(text); });
}

}  // namespace sky
