#pragma once
// The map menu's offline items: "Download area for offline use...",
// "Resume offline download" and "Discard offline download" (shown while
// tiles are queued from an earlier run), "Check offline coverage...", and a
// line with the cache's size, all refreshed when the menu opens. The area
// downloader it owns runs beside the view's tile downloader.

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mission/offline_area_dialog.h"
#include "mission/offline_progress.h"
#include "platform/area_downloader.h"
#include "store/offline_areas.h"

class QAction;
class QMenu;
class QWidget;

namespace sky::console {

// Where the menu takes the map's state from.
struct TOfflineSources {
    // The map's current zoom and centre pixel.
    std::function<int()> zoom;
    std::function<TPixel()> centre_pixel;
    // Home, then the mission's path points, in order.
    std::function<std::vector<TLatLon>()> mission_path;
    // The imagery version if known, else "" (the download then reads it).
    std::function<std::string()> map_version;
    // The map source shown (an added one is downloaded from its own server);
    // the built-in one when not set.
    std::function<int64_t()> source;
};

// The questions and messages, injectable so that tests drive the menu
// without modal dialogs.
struct TOfflineDialogs {
    // Runs the area dialog; true when the user chose Download.
    std::function<bool(TOfflineAreaDialog&)> run_area_dialog;
    // The zoom to check the coverage at (the current one offered); nothing when cancelled.
    std::function<std::optional<int>(int current)> ask_zoom;
    std::function<void(const QString&)> show_message;
};

// "Cache: 12,345 tiles, 234.5 MB".
QString CacheUsageText(const TileCache::Usage& usage);

class TOfflineMenu : public QObject {
    Q_OBJECT
public:
    // Adds the items at the end of `menu`; dialogs open over `window`.
    TOfflineMenu(QMenu& menu, SettingsStore& store, TOfflineSources sources, QWidget* window,
                 TOfflineDialogs dialogs = {}, AreaDownloadOptions options = {});
    ~TOfflineMenu() override;

    void DownloadAreaClick();
    void ResumeClick();
    void DiscardClick();
    void CheckCoverageClick();
    // The cache line and the resume items, as the menu opens.
    void RefreshMenu();

    AreaDownloader& downloader() { return downloader_; }
    // The progress of the current or last run; null before the first.
    TOfflineProgress* progress() const { return progress_.data(); }

    QAction* download_action() const { return download_; }
    QAction* resume_action() const { return resume_; }
    QAction* discard_action() const { return discard_; }
    QAction* coverage_action() const { return coverage_; }
    QAction* usage_line() const { return usage_; }

signals:
    // A run has ended (tiles may have been stored): the view's missing slots
    // can look in the cache again.
    void RunEnded();

private:
    TAreaTiles AreaTiles(TOfflineArea area, int deepest);
    TAreaPlan Plan(TOfflineArea area, int deepest);
    void StartRun();
    // The source the map shows, and its queue.
    int64_t Source() const;
    OfflineQueue Queue() { return OfflineQueue(store_, Source()); }

    SettingsStore& store_;
    TOfflineSources sources_;
    QWidget* window_;
    TOfflineDialogs dialogs_;
    TileCache cache_;
    AreaDownloader downloader_;
    QPointer<TOfflineProgress> progress_;
    QAction* download_;
    QAction* resume_;
    QAction* discard_;
    QAction* coverage_;
    QAction* usage_;
};

}  // namespace sky::console
