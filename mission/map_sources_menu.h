#pragma once
// The map menu's source and cache items: "Map source" (the built-in source,
// the added and imported ones, "Add map source...", "Remove this map
// source"), "Import MBTiles...", "Export offline area as MBTiles..." and
// "Cache...". It owns the added sources' downloader and the cache trimmer,
// and tells the map which source to show. An import runs on a thread of its
// own with a Stop button, so the window and the link go on meanwhile.

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <optional>
#include <thread>
#include <variant>
#include <vector>

#include "platform/cache_trimmer.h"
#include "platform/source_downloader.h"
#include "store/map_sources.h"
#include "store/mbtiles.h"
#include "store/offline_areas.h"

class QAction;
class QMenu;
class QProgressDialog;
class QWidget;

namespace sky::console {

class TCacheDialog;
class TMapPanel;
class TMapSourceDialog;

// What to export: an offline area, or the visible area at zoom levels
// from_zoom .. to_zoom.
struct TExportChoice {
    std::optional<int64_t> area;
    int from_zoom = 0;
    int to_zoom = 0;
};

// The questions and messages, injectable so that tests drive the menu
// without modal dialogs.
struct TMapSourcesDialogs {
    // Runs the dialog; true when a source was added.
    std::function<bool(TMapSourceDialog&)> run_source_dialog;
    std::function<void(TCacheDialog&)> run_cache_dialog;
    std::function<QString()> open_mbtiles;
    std::function<QString()> save_mbtiles;
    // The offline areas, the levels with tiles in the visible area (lowest
    // first) and the map's zoom.
    std::function<std::optional<TExportChoice>(const std::vector<OfflineArea>&,
                                               const std::vector<int>& cached_zooms, int zoom)>
        ask_export;
    std::function<bool(const QString&)> confirm;
    std::function<void(const QString&)> show_message;
};

class TMapSourcesMenu : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kSourceSetting = "Map_source";
    static constexpr int kTrimEveryTicks = 100;  // 30 s of map timer ticks

    TMapSourcesMenu(QMenu& menu, SettingsStore& store, TMapPanel& map, QWidget* window,
                    TMapSourcesDialogs dialogs = {}, TransferLimits limits = {});
    ~TMapSourcesMenu() override;

    // After the store opened: the saved source is shown, the limit read.
    void OnStoreOpened();
    // Shows the source (kBuiltInSource or an added one) and saves the choice.
    void SelectSource(int64_t id);
    int64_t current_source() const { return current_.load(); }

    void AddSourceClick();
    void RemoveSourceClick();
    // Starts the import on its thread; its end shows the outcome.
    void ImportClick();
    bool importing() const { return import_thread_.joinable(); }
    // The import's progress window while it runs.
    QProgressDialog* import_progress() const { return import_progress_; }
    void ExportClick();
    void CacheClick();
    // Each map timer tick: the downloader's pacing and report, the trimmer.
    void Tick();
    // Asks the trimmer for a run with the current limit.
    void TrimNow();

    MapSources& sources() { return sources_; }
    SourceTileDownloader& downloader() { return downloader_; }
    CacheTrimmer& trimmer() { return trimmer_; }
    QMenu* source_menu() const { return source_menu_; }

private:
    void RebuildSourceMenu();
    void OnImportProgress(int64_t done, int64_t total);
    void OnImportDone(const std::variant<MbtilesImport, ImportFailure>& result);
    // Stops a running import and waits for its thread.
    void StopImport();

    SettingsStore& store_;
    TMapPanel& map_;
    QWidget* window_;
    TMapSourcesDialogs dialogs_;
    MapSources sources_;
    OfflineAreas areas_;
    SourceTileDownloader downloader_;
    CacheTrimmer trimmer_;
    std::atomic<int64_t> current_{kBuiltInSource};
    int64_t limit_bytes_ = int64_t{kDefaultCacheLimitMb} * kBytesPerMb;
    int ticks_ = 0;
    QMenu* source_menu_;
    QAction* import_action_;
    QProgressDialog* import_progress_ = nullptr;
    std::atomic<bool> import_stop_{false};
    std::thread import_thread_;
    int close_hook_ = 0;
};

}  // namespace sky::console
