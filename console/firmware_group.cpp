/*
 * Takes a firmware image from the button to the board: it downloads or opens the file, checks it,
 * then hands it to TFirmwareUpdate and shows that object's status. stage_ holds the position, and
 * one 100 ms timer drives Poll, which waits for the downloader, watches the transfer and then
 * ticks the update. Bootloader messages come in beside the timer and meet it in Apply. An attempt
 * ends through Fail or Ended, which return stage_ to kIdle, enable the button and restart the main
 * window's timers.
 */
#include "console/firmware_group.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/file_io.h"
#include "platform/dialog_owner.h"
#include "platform/elided_label.h"
#include "platform/widget_helpers.h"

namespace sky::console {
namespace {

constexpr int kPollMs = 100;

QLabel* MakeElidedLabel(QWidget* parent, const char* name) {
    auto* label = new ElidedLabel(parent);
    label->setObjectName(name);
    return label;
}

// A file too large for the bootloader is read only far enough to know it.
bool LargerThanAnImage(const std::string& path) {
    // With an error_code, file_size reports a missing or unreadable file instead of throwing; that
    // case returns false and CheckAndSend calls it an open error.
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return !error && size > TFirmwareUpdate::kMaxImageBytes;
}

}  // namespace

// The lambdas hold a reference, so the downloader has to outlive the group that uses them.
FirmwareDownloader FirmwareDownloaderOf(TileDownloader& downloader) {
    return {.idle = [&downloader] { return downloader.Idle(); },
            .start =
                [&downloader](std::string url) {
                    // Reset before the transfer starts; otherwise the first Poll could take the
                    // result of an earlier download for this one.
                    downloader.download_result = kDownloadPending;
                    downloader.StartDownload(kDownloadFirmware, std::move(url));
                },
            .result = [&downloader] { return downloader.download_result.load(); },
            .progress = [&downloader] { return downloader.progress(); }};
}

FirmwareGroup::FirmwareGroup(TLink& link, const BoardCodes& codes, QWidget* parent)
    : QWidget(parent), link_(link), codes_(codes), update_(link), now_ms_([] {
          using namespace std::chrono;
          // A steady clock does not jump when the system time is set, which would upset the
          // silence limits of the update.
          return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
      }) {
    setObjectName("FirmwareGroup");
    Label18 = MakeElidedLabel(this, "Label18");
    fw_image = MakeElidedLabel(this, "fw_image");
    fw_image->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Button7 = MakeButton(this, "Button7", "FW update");
    local_upd = MakeCheckBox(this, "local_upd", "local");
    fw_server = new QLineEdit(QString::fromLatin1(kDefaultFirmwareServer), this);
    fw_server->setObjectName("fw_server");
    fw_server->setPlaceholderText(QString::fromLatin1(kDefaultFirmwareServer));
    fw_server->setToolTip(QStringLiteral("The server \"FW update\" downloads %1 from. Empty: "
                                         "the default, %2")
                              .arg(QString::fromLatin1(kFirmwareFileName),
                                   QString::fromLatin1(kDefaultFirmwareServer)));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(Button7, 0, 0);
    grid->addWidget(local_upd, 0, 1);
    // The status has a row of its own, so "No answer from the bootloader!
    // Stopped" or the download's kilobytes fit without being cut short.
    grid->addWidget(Label18, 1, 0, 1, 3);
    grid->addWidget(fw_image, 2, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Server"), this), 3, 0);
    grid->addWidget(fw_server, 3, 1, 1, 2);
    grid->setColumnStretch(2, 1);
    poll_ = new QTimer(this);
    poll_->setInterval(kPollMs);
    connect(poll_, &QTimer::timeout, this, [this] { Poll(); });
    connect(Button7, &QPushButton::clicked, this, [this] { Button7Click(); });
    // editingFinished can come without a changed text, for instance on Return, which is why
    // ServerEdited does not save an unchanged server.
    connect(fw_server, &QLineEdit::editingFinished, this, [this] { ServerEdited(); });
}

void FirmwareGroup::SetDownloader(FirmwareDownloader downloader, std::string image_path,
                                  std::string download_path) {
    downloader_ = std::move(downloader);
    image_path_ = std::move(image_path);
    download_path_ = std::move(download_path);
}

void FirmwareGroup::LoadServer(SettingsAccess& settings) {
    // The pointer is kept for ServerEdited, so the settings object has to outlive the group's use
    // of it.
    settings_ = &settings;
    server_ = settings.LoadText(kFirmwareServerKey, kDefaultFirmwareServer);
    fw_server->setText(QString::fromStdString(server_));
}

// A refused address is replaced by the last one in server_, with the reason in Label18. An
// accepted one is written back before the comparison, so stray spaces or an emptied box are tidied
// even when the server has not changed.
void FirmwareGroup::ServerEdited() {
    std::string typed = fw_server->text().trimmed().toStdString();
    if (typed.empty()) typed = kDefaultFirmwareServer;
    if (const std::string problem = FirmwareServerProblem(typed); !problem.empty()) {
        Label18->setText(QString::fromStdString(problem));
        fw_server->setText(QString::fromStdString(server_));
        return;
    }
    fw_server->setText(QString::fromStdString(typed));
    if (typed == server_) return;
    server_ = typed;
    if (settings_ != nullptr) settings_->SaveText(kFirmwareServerKey, server_);
}

bool FirmwareGroup::Preparing() const {
    return stage_ == Stage::kWaitingForDownloader || stage_ == Stage::kDownloading;
}

void FirmwareGroup::Button7Click() {
    // The local route below leaves the button enabled, so this check is what ignores a second
    // click during an update.
    if (stage_ != Stage::kIdle) return;
    fw_image->clear();  // it described the image of an earlier attempt
    if (hooks_.stop_timers) hooks_.stop_timers();
    if (local_upd->isChecked()) {
        CheckAndSend(image_path_);
        return;
    }
    Button7->setEnabled(false);
    Label18->setText("Downloading FW...");
    stage_ = Stage::kWaitingForDownloader;
    poll_->start();
    // Run at once: an idle downloader starts without waiting for the first 100 ms tick, and a
    // missing one fails straight away.
    Poll();
}

void FirmwareGroup::Poll() {
    switch (stage_) {
        case Stage::kWaitingForDownloader:
            if (!downloader_.start) {
                Fail(NetworkErrorText());
            } else if (downloader_.idle()) {
                StartDownload();
            }
            return;
        case Stage::kDownloading: {
            const uint8_t result = downloader_.result();
            if (result == 0) {
                if (downloader_.progress) {
                    const DownloadProgress p = downloader_.progress();
                    Label18->setText(
                        QString::fromStdString(DownloadProgressText(p.received, p.expected)));
                }
                return;
            }
            if (result != 1) {
                // Whatever part arrived is deleted, so that no half file stays at the download
                // path.
                std::remove(download_path_.c_str());
                Fail(NetworkErrorText());
                return;
            }
            CheckAndSend(download_path_);
            return;
        }
        case Stage::kUpdating:
            Apply(update_.Tick(NowMs()));
            return;
        case Stage::kIdle:
            return;
    }
}

// The address tried, so a wrong server setting shows where it points.
QString FirmwareGroup::NetworkErrorText() const {
    return QStringLiteral("Network error! ") +
           QString::fromStdString(FirmwareImageUrl(server_, kFirmwareFileName));
}

void FirmwareGroup::StartDownload() {
    stage_ = Stage::kDownloading;
    downloader_.start(FirmwareImageUrl(server_, kFirmwareFileName));
}

// A downloaded image replaces the local copy only once it is complete and
// its check byte is right; a bad download leaves the old copy as it was.
void FirmwareGroup::CheckAndSend(const std::string& path) {
    // Deleting and renaming below apply to a download; a local image that fails its check stays on
    // disk.
    const bool downloaded = path == download_path_;
    stage_ = Stage::kIdle;
    poll_->stop();
    Label18->setText("Checking FW...");
    // Painted at once, since reading and hashing the file hold up the event loop.
    Label18->repaint();
    std::string error;
    // One byte over the limit is enough to refuse the image as too large.
    std::optional<std::vector<uint8_t>> image =
        ReadRegularFile(path, TFirmwareUpdate::kMaxImageBytes + 1, &error);
    QString failure;
    if (!image) {
        // The size on disk tells the two reasons for a failed read apart.
        failure = LargerThanAnImage(path) ? "FW image too large!" : "File open error!";
    } else {
        failure = QString::fromStdString(FirmwareImageProblem(*image));
    }
    if (!failure.isEmpty()) {
        if (downloaded) std::remove(path.c_str());
        Fail(failure);
        return;
    }
    if (downloaded && std::rename(path.c_str(), image_path_.c_str()) != 0) {
        std::remove(path.c_str());  // the checked bytes are sent all the same
    }
    // Size and hash are taken here because Begin below receives the vector by move and the image
    // is gone from it afterwards.
    const QByteArray sha = QCryptographicHash::hash(
        QByteArrayView(image->data(), static_cast<qsizetype>(image->size())),
        QCryptographicHash::Sha256);
    fw_image->setText(QString("Image %1 bytes, SHA-256 %2")
                          .arg(image->size())
                          .arg(QString::fromLatin1(sha.toHex())));
    // Left until the image has passed, so a refused one leaves simulation and joystick ticked.
    if (hooks_.stop_board_inputs) hooks_.stop_board_inputs();
    update_.Begin(std::move(*image), codes_.bootloader_entry, NowMs());
    Label18->setText(QString::fromStdString(update_.status()));
    Label18->repaint();
    if (hooks_.stop_mission_timer) hooks_.stop_mission_timer();
    stage_ = Stage::kUpdating;
    poll_->start();
}

void FirmwareGroup::OnBootloaderStep(Payload p) { Apply(update_.OnBootloaderStep(p, NowMs())); }

void FirmwareGroup::OnWrongBootloader() { Apply(update_.OnWrongBootloader()); }

// Proceed answers with progress, stopped or none and not with another question, so the call to
// itself goes one level deep. The message box runs its own event loop and Poll keeps firing under
// it; Tick returns kNone while the question is open, so the user's thinking time is not taken for
// silence.
void FirmwareGroup::Apply(TFirmwareUpdate::Outcome outcome) {
    if (outcome == TFirmwareUpdate::Outcome::kNone) return;
    Label18->setText(QString::fromStdString(update_.status()));
    if (outcome == TFirmwareUpdate::Outcome::kAskWithoutSnapshot) {
        const QString question = kNoSnapshotQuestion;
        const bool anyway =
            update_without_snapshot_
                ? update_without_snapshot_(question)
                : QMessageBox::question(DialogOwner(this), "FW update", question) == QMessageBox::Yes;
        Apply(update_.Proceed(anyway, NowMs()));
        return;
    }
    if (outcome == TFirmwareUpdate::Outcome::kFinished ||
        outcome == TFirmwareUpdate::Outcome::kStopped) {
        Ended();
    }
}

// Covers attempts that end before Begin. The mission timer is not restarted, because it is stopped
// only after an image has been accepted.
void FirmwareGroup::Fail(const QString& text) {
    stage_ = Stage::kIdle;
    poll_->stop();
    Label18->setText(text);
    Button7->setEnabled(true);
    if (hooks_.start_timers) hooks_.start_timers();
}

// Label18 is left alone: Apply has just put the final status there.
void FirmwareGroup::Ended() {
    stage_ = Stage::kIdle;
    poll_->stop();
    Button7->setEnabled(true);
    if (hooks_.start_timers) hooks_.start_timers();
    if (hooks_.start_mission_timer) hooks_.start_mission_timer();
}

}  // namespace sky::console
