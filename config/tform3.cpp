/*
 * Opens the board's configuration window, asks the board for its blocks and hands the replies to
 * the tabs. Open drains events between its requests, so replies reach OnConfigBlock, OnCameraPiece
 * and OnAtolBlock while it is still running. Each of these passes its data to the tabs and then
 * checks whether the opening read is complete; the first check that finds it complete stores one
 * snapshot in the history. Because events run in the middle of Open, opening_ and opening_read_
 * carry the state that keeps out a second opening and a second record.
 */
#include "config/tform3.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "config/atol_tab.h"
#include "config/general_tab.h"
#include "config/hosted_tab.h"
#include "config/tform3_history.h"
#include "platform/dialog_owner.h"

namespace sky::console {
namespace {

// A number of passes, not a time: a pass with nothing pending returns at once.
constexpr int kOpeningDrains = 30;

}  // namespace

// The member order matters: backup_ keeps a reference to dialogs_, so dialogs_ is filled before
// it, and context_ takes show_error from the filled set, not from the caller's, which may be
// empty.
TForm3::TForm3(TLink& link, TConfigDialogs dialogs, TBoardConfigHooks board_config,
               QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      link_(link),
      dialogs_(WithStandardConfigDialogs(std::move(dialogs), this)),
      context_{link, [this] { DrainEvents(); }, dialogs_.show_error},
      backup_(link, dialogs_, [this] { DrainEvents(); }) {
    setObjectName("TForm3");
    setWindowTitle("Autopilot Config");
    Build(std::move(board_config));
}

void TForm3::Build(TBoardConfigHooks board_config) {
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    // The tabs get no parent here; addTab below hands each to PageControl1, which deletes them
    // with the window. Tabs() returns these members, so all seven must be set before it is called.
    general = new GeneralTab(context_);
    osd_sound = new OsdSoundTab(context_);
    tracker = new TrackerTab(context_);
    airframe = new AirframeTab(context_, std::move(board_config));
    atol = new AtolTab(context_);
    packages = new HostedTab(context_, "PackagesTab");
    ptr = new PtrTab(context_);
    // Paired with Tabs() by index, so a tab moved in one must move in the other. The doubled
    // ampersand shows as one; a single one would mark a shortcut key.
    const char* captions[] = {
        "General", "OSD&&Sound", "Antenna Tracker", "Custom Airframe", "ATOL", "Packages", "PTR"};
    const auto tabs = Tabs();
    for (size_t i = 0; i < tabs.size(); ++i) PageControl1->addTab(tabs[i], captions[i]);
    PageControl1->setCurrentWidget(packages);  // the first opening shows "Packages"

    SaveConfigButton = new QPushButton(QString::fromUtf8("Save configuration…"));
    SaveConfigButton->setObjectName("SaveConfigButton");
    SaveConfigButton->setToolTip("Save every block of the board's configuration to a file");
    LoadConfigButton = new QPushButton(QString::fromUtf8("Load configuration…"));
    LoadConfigButton->setObjectName("LoadConfigButton");
    LoadConfigButton->setToolTip(
        "Compare a saved configuration with the board and write it after you confirm");
    HistoryButton = new QPushButton(QString::fromUtf8("History…"));
    HistoryButton->setObjectName("HistoryButton");
    HistoryButton->setToolTip(
        "The board's configuration as read at other times: compare it and restore fields");
    HistoryButton->hide();  // until there is a history
    connect(HistoryButton, &QPushButton::clicked, this, &TForm3::HistoryButtonClick);
    connect(SaveConfigButton, &QPushButton::clicked, this, &TForm3::SaveConfigButtonClick);
    connect(LoadConfigButton, &QPushButton::clicked, this, &TForm3::LoadConfigButtonClick);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(SaveConfigButton);
    buttons->addWidget(LoadConfigButton);
    buttons->addWidget(HistoryButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    layout->addLayout(buttons);
}

std::array<ConfigTab*, 7> TForm3::Tabs() const {
    return {general, osd_sound, tracker, airframe, atol, packages, ptr};
}

std::array<ConfigTab*, 7> TForm3::OpeningOrder() const {
    // OSD and sound 70, 80, 90; airframe 60; general 2, 3; tracker 10; the
    // take-off and landing block; the flash areas; the camera mount report.
    return {osd_sound, airframe, general, tracker, atol, packages, ptr};
}

// The tabs are told on every show, but the window is sized and centred only on the first, so a
// window the pilot has moved is not pulled back.
void TForm3::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    for (ConfigTab* tab : Tabs()) tab->WindowShown();
    if (centred_) return;
    centred_ = true;
    adjustSize();
    setFixedSize(size());  // a single border: the window keeps its size
    if (QWidget* owner = parentWidget()) {
        // Puts the middle of this window on the middle of the owner. With the owner's centre at
        // 800, 450 and a window of 600 x 400, rect().center() is 299, 199 and the window goes to
        // 501, 251.
        move(owner->frameGeometry().center() - rect().center());
    }
}

void TForm3::Open() {
    show();
    raise();
    activateWindow();
    // An event let in by a drain below can call Open again. That call has raised the window and
    // stops here, so the requests are not sent twice.
    if (opening_) return;
    opening_ = true;
    for (int i = 0; i < kOpeningDrains; ++i) DrainEvents();
    // Made before the first request, so it sees the replies to all of them, and it replaces a
    // collector that an earlier opening left incomplete. Without a history there is nowhere to
    // keep a snapshot, and the extra requests below are not sent either.
    if (backup_.history() != nullptr) opening_read_.emplace(link_.config, SavedBlockKeys());
    std::vector<ConfigPacket> sent;
    for (ConfigTab* tab : OpeningOrder()) {
        for (const ConfigPacket& packet : tab->OpeningRequests()) {
            SendConfigPacket(link_.builder, packet);
            sent.push_back(packet);
            DrainEvents();
        }
    }
    // The snapshot needs the blocks no tab asks for when it opens.
    if (opening_read_) {
        for (const ConfigPacket& request : opening_read_->Requests()) {
            // A block that a tab has already asked for is not requested a second time.
            if (std::find(sent.begin(), sent.end(), request) != sent.end()) continue;
            SendConfigPacket(link_.builder, request);
            DrainEvents();
        }
        // Blocks still missing do not hold Open up: opening_read_ stays, and the handlers below
        // complete it as later replies come.
        CheckOpeningRead();
    }
    opening_ = false;
}

// opening_read_ is emptied before the snapshot is recorded, so blocks that arrive later find
// nothing to complete and one opening gives at most one record.
void TForm3::CheckOpeningRead() {
    if (!opening_read_ || !opening_read_->Complete()) return;
    const TConfigSnapshot config = opening_read_->Snapshot();
    opening_read_.reset();
    backup_.RecordSnapshot(config);
    if (history_window_ != nullptr && history_window_->isVisible()) {
        // Not from inside the receive path: the list is rebuilt afterwards.
        QTimer::singleShot(0, history_window_, [w = history_window_] { w->Reload(); });
    }
}

void TForm3::SetHistory(ConfigHistory* history) {
    // The notice waits until the receive path is done with its chunk.
    backup_.SetHistory(history, [this](const QString& text) {
        // With this as the context, the message is dropped if the window is destroyed before the
        // timer fires.
        QTimer::singleShot(0, this, [this, text] { dialogs_.show_message(text); });
    });
    HistoryButton->setVisible(history != nullptr);
}

ConfigHistoryWindow& TForm3::history_window() {
    if (history_window_ == nullptr) {
        // A child of this window, which deletes it. Later calls return the same one.
        history_window_ = new ConfigHistoryWindow(backup_, dialogs_, this);
    }
    return *history_window_;
}

void TForm3::HistoryButtonClick() {
    ConfigHistoryWindow& window = history_window();
    window.show();
    window.raise();
    window.activateWindow();
}

void TForm3::OfferUpdateComparison(const TConfigSnapshot& before, int64_t id) {
    // Not modal: the offer may come while the pilot does something else, and
    // nothing waits for its answer.
    auto* box = new QMessageBox(
        QMessageBox::Question, "Firmware update",
        "The firmware was updated. Compare the board's configuration with the snapshot taken "
        "before the update, and restore fields that changed?",
        QMessageBox::Yes | QMessageBox::No, DialogOwner(this));
    box->setObjectName("UpdateComparisonOffer");
    box->setAttribute(Qt::WA_DeleteOnClose);
    // before and id are captured by value, because this function has returned by the time a button
    // is clicked. On Yes the history window is shown first, which loads its list, and only then
    // does the comparison start.
    connect(box, &QMessageBox::buttonClicked, this, [this, box, before, id](QAbstractButton* b) {
        if (box->standardButton(b) != QMessageBox::Yes) return;
        HistoryButtonClick();
        ConfigHistoryWindow& window = history_window();
        window.CompareWithBoard(before,
                                id != 0 ? "snapshot " + QString::number(id)
                                        : QString("the snapshot taken before the update"),
                                id);
    });
    box->open();
}

void TForm3::DrainEvents() {
    // Inside a dispatch, processing events could bring the link back into itself. A request sent
    // there still goes out; its reply is handled later.
    if (link_.Feeding()) return;
    QCoreApplication::processEvents();
}

void TForm3::OnConfigBlock(uint8_t block_id, Payload q) {
    for (ConfigTab* tab : Tabs()) tab->OnConfigBlock(block_id, q);
    // Each of the three handlers ends with this check, as the last report the snapshot waits for
    // may come through any of them.
    CheckOpeningRead();
}

void TForm3::OnCameraPiece(uint8_t piece, Payload bytes) {
    for (ConfigTab* tab : Tabs()) tab->OnCameraPiece(piece, bytes);
    CheckOpeningRead();
}

void TForm3::OnAtolBlock(Payload block) {
    for (ConfigTab* tab : Tabs()) tab->OnAtolBlock(block);
    CheckOpeningRead();
}

}  // namespace sky::console
