/*
 * Connects the map menu to the stored tile sources, the downloader, the cache trimmer and the
 * MBTiles import and export. Every change of source goes through SelectSource, which stops the
 * running transfer, updates current_, gives the map a new view and saves the name. The map calls
 * back through hooks for its view tiles and timer ticks. An import runs on its own thread and
 * queues progress and result to this object; that thread must be joined before the store closes or
 * this object goes away.
 */
#include "mission/map_sources_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QSpinBox>
#include <QThread>
#include <algorithm>

#include "mission/cache_dialog.h"
#include "mission/export_dialog.h"
#include "mission/map_panel.h"
#include "mission/map_source_dialog.h"
#include "platform/dialog_owner.h"
#include "store/mbtiles.h"

namespace sky::console {
namespace {

constexpr const char* kTitle = "Map source";
constexpr const char* kFilter = "MBTiles files (*.mbtiles);;All files (*)";

// Fills just the empty members, so a caller can replace one dialog and keep the rest. The lambdas
// hold the window pointer, which must still be valid when they run.
TMapSourcesDialogs WithStandardDialogs(TMapSourcesDialogs d, QWidget* window) {
    if (!d.run_source_dialog) {
        d.run_source_dialog = [](TMapSourceDialog& dialog) {
            return dialog.exec() == QDialog::Accepted;
        };
    }
    if (!d.run_cache_dialog) d.run_cache_dialog = [](TCacheDialog& dialog) { dialog.exec(); };
    if (!d.open_mbtiles) {
        d.open_mbtiles = [window] {
            return QFileDialog::getOpenFileName(DialogOwner(window), "Import MBTiles", QString(), kFilter);
        };
    }
    if (!d.save_mbtiles) {
        d.save_mbtiles = [window] {
            return QFileDialog::getSaveFileName(DialogOwner(window), "Export offline area as MBTiles", QString(),
                                                kFilter);
        };
    }
    if (!d.ask_export) {
        d.ask_export = [window](const std::vector<OfflineArea>& areas,
                                const std::vector<int>& cached_zooms,
                                int zoom) -> std::optional<TExportChoice> {
            TExportDialog dialog(areas, cached_zooms, zoom, DialogOwner(window));
            if (dialog.exec() != QDialog::Accepted) return std::nullopt;
            // The two zoom boxes may be set in either order: 14 and 10 give the range 10 to 14.
            return TExportChoice{dialog.area(), std::min(dialog.from->value(), dialog.to->value()),
                                 std::max(dialog.from->value(), dialog.to->value())};
        };
    }
    if (!d.confirm) {
        d.confirm = [window](const QString& question) {
            return QMessageBox::question(DialogOwner(window), kTitle, question) == QMessageBox::Yes;
        };
    }
    if (!d.show_message) {
        // Not modal: the map goes on drawing while it is shown.
        d.show_message = [window](const QString& text) {
            auto* box =
                new QMessageBox(QMessageBox::Information, kTitle, text, QMessageBox::Ok,
                                DialogOwner(window));
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->show();
        };
    }
    return d;
}

}  // namespace

// The menu is the QObject parent and deletes this object with itself. downloader_ is built on
// sources_, so sources_ has to stay declared before it.
TMapSourcesMenu::TMapSourcesMenu(QMenu& menu, SettingsStore& store, TMapPanel& map, QWidget* window,
                                 TMapSourcesDialogs dialogs, TransferLimits limits)
    : QObject(&menu),
      store_(store),
      map_(map),
      window_(window),
      dialogs_(WithStandardDialogs(std::move(dialogs), window)),
      sources_(store),
      areas_(store),
      downloader_(sources_, limits),
      trimmer_(store) {
    menu.addSeparator();
    source_menu_ = menu.addMenu("Map source");
    source_menu_->setObjectName("MapSource");
    connect(source_menu_, &QMenu::aboutToShow, this, &TMapSourcesMenu::RebuildSourceMenu);
    import_action_ = menu.addAction("Import MBTiles...", this, &TMapSourcesMenu::ImportClick);
    import_action_->setObjectName("ImportMBTiles");
    menu.addAction("Export offline area as MBTiles...", this, &TMapSourcesMenu::ExportClick)
        ->setObjectName("ExportMBTiles");
    menu.addAction("Cache...", this, &TMapSourcesMenu::CacheClick)->setObjectName("Cache");
    // On the download thread: only the slots' atomic states are touched.
    downloader_.SetTileArrived(
        [this, &view_slots = map_.view_slots()](int64_t source, TileAddress t) {
            // A tile that arrives late for a source no longer shown is not marked. current_ is
            // atomic because this runs off the window's thread.
            if (source == current_.load()) view_slots.MarkArrived(TileLayer::kSatellite, t);
        });
    map_.SetSourceHooks({
        .shown = [this](int64_t source,
                        std::span<const TileAddress> tiles) { sources_.MarkShown(source, tiles); },
        .view_tiles = [this](std::span<const TileAddress> view) { downloader_.OnViewTiles(view); },
        .tick = [this] { Tick(); },
        .busy = [this] { return !downloader_.Idle(); },
    });
    RebuildSourceMenu();
    // The import's statements run on the store's connection: it ends first.
    close_hook_ = store_.AddCloseHook([this] { StopImport(); });
}

// The import thread uses this object and the store, so it is joined first; destroying a joinable
// std::thread would end the program. The hooks capture this and are taken back so that neither the
// store nor the map calls a destroyed object.
TMapSourcesMenu::~TMapSourcesMenu() {
    StopImport();
    store_.RemoveCloseHook(close_hook_);
    map_.SetSourceHooks({});
}

void TMapSourcesMenu::OnStoreOpened() {
    limit_bytes_ = CacheLimitBytes(store_);
    const std::string name = store_.LoadText(kSourceSetting, kBuiltInSourceName);
    const std::optional<TileSource> saved = sources_.Find(name);
    // The setting holds a name; one that is no longer found falls back to the built-in source, and
    // SelectSource then saves that name instead.
    SelectSource(saved ? saved->id : kBuiltInSource);
    TrimNow();
}

void TMapSourcesMenu::SelectSource(int64_t id) {
    // A transfer for the old source ends first (it stores only its own tile).
    downloader_.Cancel();
    // Waits until the downloader is idle before its source changes. Events are processed meanwhile
    // so that the window keeps responding, and the short sleep keeps the loop from spinning.
    while (!downloader_.Idle()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    std::optional<TileSource> source = sources_.FindId(id);
    // An id that is gone falls back to the built-in source, which must exist for the dereference
    // below.
    if (!source) source = sources_.FindId(kBuiltInSource);
    current_ = source->id;
    TMapSourceView view;
    view.id = source->id;
    if (source->id != kBuiltInSource) {
        downloader_.SetSource(*source);
        view.tiles = &sources_;
        view.request = [this](TileAddress t, bool load_map) {
            return downloader_.RequestTile(t, load_map);
        };
        view.attribution = QString::fromStdString(source->attribution);
    }
    map_.SetMapSource(std::move(view));
    store_.SaveText(kSourceSetting, source->name);
}

void TMapSourcesMenu::RebuildSourceMenu() {
    source_menu_->clear();
    auto* group = new QActionGroup(source_menu_);
    std::vector<TileSource> all{*sources_.FindId(kBuiltInSource)};
    for (TileSource& s : sources_.List()) all.push_back(std::move(s));
    for (const TileSource& s : all) {
        QString caption = QString::fromStdString(s.name);
        if (s.Imported() && s.id != kBuiltInSource) caption += " (imported)";
        QAction* item = source_menu_->addAction(caption);
        item->setCheckable(true);
        item->setChecked(s.id == current_.load());
        item->setActionGroup(group);
        // The id is copied for the lambda because s ends with the loop, long before the click.
        const int64_t id = s.id;
        connect(item, &QAction::triggered, this, [this, id] { SelectSource(id); });
    }
    source_menu_->addSeparator();
    source_menu_->addAction("Add map source...", this, &TMapSourcesMenu::AddSourceClick);
    QAction* remove = source_menu_->addAction("Remove this map source...", this,
                                              &TMapSourcesMenu::RemoveSourceClick);
    remove->setEnabled(current_.load() != kBuiltInSource && !store_.ReadOnly());
}

void TMapSourcesMenu::AddSourceClick() {
    TMapSourceDialog dialog(sources_, DialogOwner(window_));
    // Both tests are needed: an injected function may return true although nothing was added.
    if (!dialogs_.run_source_dialog(dialog) || !dialog.added()) return;
    SelectSource(dialog.added()->id);
}

void TMapSourcesMenu::RemoveSourceClick() {
    const std::optional<TileSource> source = sources_.FindId(current_.load());
    if (!source || source->id == kBuiltInSource) return;
    if (!dialogs_.confirm(QString("Remove the map source \"%1\" with all its cached tiles?")
                              .arg(QString::fromStdString(source->name)))) {
        return;
    }
    // Switching first ends the transfer and takes the map off this source before its tiles are
    // removed. source is a copy, so its id stays valid after current_ has changed.
    SelectSource(kBuiltInSource);
    sources_.Remove(source->id);
}

void TMapSourcesMenu::ImportClick() {
    // importing() stays true until OnImportDone or StopImport joins the thread, so a second import
    // cannot start before that.
    if (importing()) return;
    const QString file = dialogs_.open_mbtiles();
    if (file.isEmpty()) return;
    import_stop_ = false;
    import_action_->setEnabled(false);
    // Not modal: the map, the link and the other windows go on meanwhile.
    import_progress_ = new QProgressDialog("Importing map tiles...", "Stop", 0, 100, DialogOwner(window_));
    import_progress_->setObjectName("ImportProgress");
    import_progress_->setWindowTitle("Import MBTiles");
    // By default the dialog resets itself on reaching the maximum; here it stays until
    // OnImportDone removes it.
    import_progress_->setAutoReset(false);
    import_progress_->setMinimumDuration(500);
    connect(import_progress_, &QProgressDialog::canceled, this, [this] { import_stop_ = true; });
    // The thread gets its own copy of the path and touches no widget: progress and result are
    // queued to this object's thread. The Stop button only sets the flag; the outcome still
    // arrives through OnImportDone.
    import_thread_ = std::thread([this, path = file.toStdString()] {
        ImportOptions options;
        options.stop = &import_stop_;
        options.progress = [this](int64_t done, int64_t total) {
            QMetaObject::invokeMethod(
                this, [this, done, total] { OnImportProgress(done, total); }, Qt::QueuedConnection);
            return true;
        };
        const auto result = ImportMbtiles(store_, path, options);
        QMetaObject::invokeMethod(
            this, [this, result] { OnImportDone(result); }, Qt::QueuedConnection);
    });
}

void TMapSourcesMenu::OnImportProgress(int64_t done, int64_t total) {
    // Progress that was queued before Stop was pressed is ignored, as is any that comes after the
    // window is gone.
    if (import_progress_ != nullptr && !import_stop_) {
        // 250 of 1000 gives 25; a total of 0 shows 0 instead of dividing by it.
        import_progress_->setValue(total > 0 ? static_cast<int>(done * 100 / total) : 0);
    }
}

void TMapSourcesMenu::OnImportDone(const std::variant<MbtilesImport, ImportFailure>& result) {
    // This call was queued as the thread's last step, so the join is short; StopImport may already
    // have done it. Joining also makes importing() false.
    if (import_thread_.joinable()) import_thread_.join();
    if (import_progress_ != nullptr) {
        import_progress_->hide();
        import_progress_->deleteLater();
        import_progress_ = nullptr;
    }
    import_action_->setEnabled(true);
    if (const auto* failed = std::get_if<ImportFailure>(&result)) {
        dialogs_.show_message(QString::fromStdString(failed->message));
        return;
    }
    const MbtilesImport& r = std::get<MbtilesImport>(result);
    SelectSource(r.source);
    dialogs_.show_message(QString("%1 tiles imported as the map source \"%2\"%3.")
                              .arg(r.stored)
                              .arg(QString::fromStdString(r.name))
                              .arg(QString::fromStdString(SkippedText(r))));
}

void TMapSourcesMenu::StopImport() {
    // The flag goes first, or the join would wait for the whole import. With no thread running
    // nothing is waited for.
    import_stop_ = true;
    if (import_thread_.joinable()) import_thread_.join();
}

void TMapSourcesMenu::ExportClick() {
    int64_t source = current_.load();
    // The ground of the 3 x 3 view, and the levels with its tiles there.
    const auto tiles = ViewTiles(map_.view().centre_pixel(), map_.view().zoom());
    // Starts inside out (south 90, north -90), so the first tile's bounds replace all four values.
    GeoBounds bounds{90, 180, -90, -180};
    for (const TViewTile& v : tiles) {
        const GeoBounds b = TileGeoBounds(v.tile);
        bounds = {std::min(bounds.south, b.south), std::min(bounds.west, b.west),
                  std::max(bounds.north, b.north), std::max(bounds.east, b.east)};
    }
    std::vector<int> cached_zooms;
    for (const TileAddress& t :
         CachedPlaces(store_, source, bounds, kSourceMinZoom, kSourceMaxZoom)) {
        // Compares with the last entry only, so it relies on the places being grouped by zoom: 14,
        // 14, 15 gives 14, 15.
        if (cached_zooms.empty() || cached_zooms.back() != t.z) cached_zooms.push_back(t.z);
    }
    const std::optional<TExportChoice> choice =
        dialogs_.ask_export(areas_.List(), cached_zooms, map_.view().zoom());
    if (!choice) return;
    std::vector<TileAddress> places;
    std::optional<GeoBounds> area;
    // An offline area may belong to another source than the one shown, so its own source is
    // exported. area stays empty then, while an export of the view passes the ground computed
    // above.
    if (choice->area) {
        for (const OfflineArea& a : areas_.List()) {
            if (a.id == *choice->area) source = a.source;
        }
        places = areas_.Places(*choice->area);
    } else {
        places = CachedPlaces(store_, source, bounds, choice->from_zoom, choice->to_zoom);
        area = bounds;
    }
    const QString file = dialogs_.save_mbtiles();
    if (file.isEmpty()) return;
    auto exported = ExportMbtiles(store_, source, places, file.toStdString(), area);
    if (auto* why = std::get_if<std::string>(&exported)) {
        dialogs_.show_message(QString::fromStdString(*why));
        return;
    }
    dialogs_.show_message(
        QString("%1 tiles exported to %2.").arg(std::get<int64_t>(exported)).arg(file));
}

// The dialog gets the limit in megabytes. Its callback reads the limit afresh before TrimNow uses
// it, and reloads the map's tile slots.
void TMapSourcesMenu::CacheClick() {
    TCacheDialog dialog(
        sources_, store_, static_cast<int>(limit_bytes_ / kBytesPerMb), dialogs_.confirm,
        [this] {
            limit_bytes_ = CacheLimitBytes(store_);
            map_.view_slots().ReloadAll();
            TrimNow();
        },
        DialogOwner(window_));
    dialogs_.run_cache_dialog(dialog);
}

void TMapSourcesMenu::Tick() {
    ++downloader_.download_ticks;
    if (std::optional<std::string> report = downloader_.TakeReport()) {
        dialogs_.show_message(QString::fromStdString(*report));
    }
    if (++ticks_ >= kTrimEveryTicks) TrimNow();
}

void TMapSourcesMenu::TrimNow() {
    // Any trim restarts the count, so the next periodic one comes kTrimEveryTicks ticks later. A
    // closed or read-only store resets it as well and is tried again only then.
    ticks_ = 0;
    if (store_.IsOpen() && !store_.ReadOnly()) trimmer_.Trim(limit_bytes_);
}

}  // namespace sky::console
