/*
 * Turns an area download's counters into text and shows them in a dialog that follows the run. A
 * timer calls Poll, which reads the downloader's progress and redraws the bar and text; the first
 * poll that finds the run over writes the end text, stops the timer and emits RunEnded. The one
 * button is Cancel until then and Close afterwards, with ended_ deciding which. Cancelling only
 * asks the downloader to stop, so the dialog stays open until a later poll sees the end.
 */
#include "mission/offline_progress.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "mission/offline_plan.h"
#include "platform/screen_fit.h"

namespace sky::console {
namespace {

QString Count(int64_t n) { return QString::fromStdString(GroupedNumber(n)); }

QString Tiles(int64_t n) { return Count(n) + (n == 1 ? " tile" : " tiles"); }

constexpr const char* kResumeHint = "\"Resume offline download\" in the map menu";

}  // namespace

// Divides as double to keep the tenth: 1,572,864 bytes give "1.5 MB".
QString MegabytesText(int64_t bytes) {
    return QString::number(static_cast<double>(bytes) / (1024 * 1024), 'f', 1) + " MB";
}

QString ProgressText(const AreaProgress& p) {
    QString text = QString("Tiles: %1 / %2    Received: %3")
                       .arg(Count(p.done), Count(p.total), MegabytesText(p.bytes));
    if (p.failed > 0) text += QString("    Failed: %1").arg(Count(p.failed));
    if (p.waiting_s > 0)
        text += QString("\nThe server asked to wait: %1 s").arg(p.waiting_s.load());
    return text;
}

QString RunEndText(const AreaProgress& p, int64_t left) {
    const QString received = MegabytesText(p.bytes) + " received";
    switch (p.state.load()) {
        case AreaRunState::kFinished:
            if (p.failed == 0) {
                return QString("%1 of %2 ready for offline use (%3).")
                    .arg(Count(p.done), Tiles(p.total), received);
            }
            return QString(
                       "%1 of %2 ready for offline use (%3); %4 could not be downloaded. %5 "
                       "tries them again.")
                .arg(Count(p.done), Tiles(p.total), received, Tiles(p.failed), kResumeHint);
        case AreaRunState::kCancelled:
            return QString("Stopped after %1 of %2 (%3). %4 left: %5 picks them up.")
                .arg(Count(p.done), Tiles(p.total), received, Tiles(left), kResumeHint);
        case AreaRunState::kNoVersion:
            return "The imagery version could not be read from the map service page; nothing was "
                   "downloaded. The tiles stay queued.";
        case AreaRunState::kFailed:
            return "The download could not start. The tiles stay queued.";
        // Neither state is an end, so both fall through to the running text below.
        case AreaRunState::kIdle:
        case AreaRunState::kRunning:
            break;
    }
    return ProgressText(p);
}

TOfflineProgress::TOfflineProgress(AreaDownloader& downloader, std::function<int64_t()> left,
                                   QWidget* parent)
    : QDialog(parent), downloader_(downloader), left_(std::move(left)) {
    setWindowTitle("Download area for offline use");
    bar_ = new QProgressBar;
    bar_->setObjectName("offline_progress_bar");
    status_ = new QLabel;
    status_->setObjectName("offline_progress_text");
    status_->setWordWrap(true);
    status_->setMinimumWidth(360);
    cancel_ = new QPushButton("Cancel");
    cancel_->setObjectName("offline_cancel");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(bar_);
    layout->addWidget(status_);
    layout->addWidget(cancel_, 0, Qt::AlignRight);
    connect(cancel_, &QPushButton::clicked, this, &TOfflineProgress::CancelClick);
    timer_ = new QTimer(this);
    timer_->setInterval(200);
    connect(timer_, &QTimer::timeout, this, &TOfflineProgress::Poll);
    timer_->start();
    // Fills the dialog before the first tick. A downloader that is not running yet counts as ended
    // here, so the run must be started before the dialog is built.
    Poll();
}

void TOfflineProgress::Poll() {
    if (ended_) return;
    const AreaProgress& p = downloader_.progress();
    // At least 1, because Qt shows a range of 0 to 0 as an endless busy bar.
    bar_->setRange(0, static_cast<int>(std::max<int64_t>(p.total, 1)));
    // Failed tiles count as dealt with: 90 done and 10 failed of 100 fill the bar.
    bar_->setValue(static_cast<int>(p.done + p.failed));
    if (downloader_.Running()) {
        if (cancel_->isEnabled()) status_->setText(ProgressText(p));  // else "Stopping..."
        return;
    }
    // Set before RunEnded goes out, so that a slot closing the dialog is not taken for a cancel.
    ended_ = true;
    timer_->stop();
    status_->setText(RunEndText(p, left_()));
    GrowWindowToContents(this);  // the end text is longer than the progress lines
    cancel_->setText("Close");
    cancel_->setEnabled(true);
    emit RunEnded();
}

QString TOfflineProgress::StatusText() const { return status_->text(); }

void TOfflineProgress::CancelClick() {
    if (ended_) {
        accept();
        return;
    }
    // Escape still arrives here through reject while the button is disabled, so the downloader may
    // be told to cancel more than once.
    downloader_.Cancel();
    cancel_->setEnabled(false);
    status_->setText("Stopping...");
}

// Qt sends Escape and the window's close button here. During a run the dialog stays open; once the
// run has ended it closes normally.
void TOfflineProgress::reject() {
    if (!ended_) {
        CancelClick();
        return;
    }
    QDialog::reject();
}

}  // namespace sky::console
