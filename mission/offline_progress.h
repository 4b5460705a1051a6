#pragma once
// The progress of an offline area download: tiles done of the total, bytes
// received, tiles given up, and a pause the server asked for; Cancel stops
// the run (the rest stays queued). Polled from the downloader's atomics;
// when the run ends the dialog says how it ended and Cancel becomes Close.

#include <QDialog>
#include <QString>

#include "platform/area_downloader.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace sky::console {

// "12.3 MB" (2^20 bytes to the megabyte).
QString MegabytesText(int64_t bytes);
// The line shown while a run goes on.
QString ProgressText(const AreaProgress& p);
// How a run ended; `left` is what stays queued.
QString RunEndText(const AreaProgress& p, int64_t left);

class TOfflineProgress : public QDialog {
    Q_OBJECT
public:
    // left: tiles still queued, asked when the run has ended.
    TOfflineProgress(AreaDownloader& downloader, std::function<int64_t()> left,
                     QWidget* parent = nullptr);

    // Reads the progress; called by the dialog's own timer.
    void Poll();
    QString StatusText() const;
    bool Ended() const { return ended_; }
    void CancelClick();
    // Closing the window while the run goes on stops it, as Cancel does.
    void reject() override;

signals:
    void RunEnded();

private:
    AreaDownloader& downloader_;
    std::function<int64_t()> left_;
    QProgressBar* bar_;
    QLabel* status_;
    QPushButton* cancel_;
    QTimer* timer_;
    bool ended_ = false;
};

}  // namespace sky::console
