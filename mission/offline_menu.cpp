/*
 * Connects the offline items of the map menu to the tile planner, the stored queue and the area
 * downloader. A new download goes from the dialog's plan into the queue and then to StartRun;
 * resuming goes straight to StartRun with whatever is still queued. Queues belong to one map
 * source each, so the counts and the run follow the source the map shows. Starting, resuming and
 * discarding do nothing while a run is going on.
 */
#include "mission/offline_menu.h"

#include <QAction>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>

#include "platform/dialog_owner.h"

namespace sky::console {
namespace {

constexpr const char* kTitle = "Offline map";

// Fills in only the functions the caller left empty, so a single dialog can be replaced while the
// others stay standard.
TOfflineDialogs WithStandardDialogs(TOfflineDialogs d, QWidget* window) {
    if (!d.run_area_dialog) {
        d.run_area_dialog = [](TOfflineAreaDialog& dialog) {
            return dialog.exec() == QDialog::Accepted;
        };
    }
    if (!d.ask_zoom) {
        d.ask_zoom = [window](int current) -> std::optional<int> {
            // On cancel getInt returns the zoom it was offered, so only this flag tells a cancel
            // from an accepted default.
            bool ok = false;
            const int zoom =
                QInputDialog::getInt(DialogOwner(window), "Check offline coverage",
                                     "Zoom level to check the mission path at:", current,
                                     map::kMinZoom, map::kMaxZoom, 1, &ok);
            if (!ok) return std::nullopt;
            return zoom;
        };
    }
    if (!d.show_message) {
        d.show_message = [window](const QString& text) {
            QMessageBox::information(DialogOwner(window), kTitle, text);
        };
    }
    return d;
}

}  // namespace

QString CacheUsageText(const TileCache::Usage& usage) {
    return QString("Cache: %1 tiles, %2")
        .arg(QString::fromStdString(GroupedNumber(usage.tiles)), MegabytesText(usage.bytes));
}

// The object becomes a child of the menu and is deleted with it. The store is kept by reference
// and must outlive both.
TOfflineMenu::TOfflineMenu(QMenu& menu, SettingsStore& store, TOfflineSources sources,
                           QWidget* window, TOfflineDialogs dialogs, AreaDownloadOptions options)
    : QObject(&menu),
      store_(store),
      sources_(std::move(sources)),
      window_(window),
      dialogs_(WithStandardDialogs(std::move(dialogs), window)),
      cache_(store),
      downloader_(store, options) {
    menu.addSeparator();
    download_ =
        menu.addAction("Download area for offline use...", this, &TOfflineMenu::DownloadAreaClick);
    resume_ = menu.addAction("Resume offline download", this, &TOfflineMenu::ResumeClick);
    discard_ = menu.addAction("Discard offline download", this, &TOfflineMenu::DiscardClick);
    coverage_ =
        menu.addAction("Check offline coverage...", this, &TOfflineMenu::CheckCoverageClick);
    usage_ = menu.addAction("Cache:");
    usage_->setEnabled(false);
    // The menu created these actions as its own children. Moving them here makes the items
    // disappear with this object, even if the menu lives on.
    for (QAction* a : {download_, resume_, discard_, coverage_, usage_}) a->setParent(this);
    connect(&menu, &QMenu::aboutToShow, this, &TOfflineMenu::RefreshMenu);
    RefreshMenu();
}

TOfflineMenu::~TOfflineMenu() {
    // The dialog reads the downloader, which goes with this object.
    delete progress_.data();
}

void TOfflineMenu::RefreshMenu() {
    const bool running = downloader_.Running();
    // A run in progress counts as nothing queued, which hides the resume and discard items until
    // it ends.
    const int64_t queued = running ? 0 : Queue().Count();
    const QString left = QString::fromStdString(GroupedNumber(queued));
    resume_->setText(QString("Resume offline download (%1 tiles left)").arg(left));
    discard_->setText(QString("Discard offline download (%1 tiles left)").arg(left));
    resume_->setVisible(queued > 0);
    discard_->setVisible(queued > 0);
    download_->setEnabled(!running);
    usage_->setText(CacheUsageText(cache_.CountUsage()));
}

TAreaTiles TOfflineMenu::AreaTiles(TOfflineArea area, int deepest) {
    const int zoom = sources_.zoom();
    return area == TOfflineArea::kView
               ? ViewAreaTiles(sources_.centre_pixel(), zoom, deepest)
               : PathAreaTiles(sources_.mission_path(), zoom, deepest, offline::kPathMargin);
}

int64_t TOfflineMenu::Source() const {
    return sources_.source ? sources_.source() : kBuiltInSource;
}

// Runs on each change in the area dialog. The built-in source is planned with two layers per
// place, an added source with one tile per place.
TAreaPlan TOfflineMenu::Plan(TOfflineArea area, int deepest) {
    const int64_t source = Source();
    if (source != kBuiltInSource)
        return PlanSourceDownload(AreaTiles(area, deepest), store_, source);
    return PlanDownload(AreaTiles(area, deepest), store_);
}

void TOfflineMenu::DownloadAreaClick() {
    if (downloader_.Running()) return;
    // Checked before the dialog opens, so the user does not plan an area that cannot be fetched.
    // An id that matches no stored source passes.
    if (const auto source = MapSources(store_).FindId(Source());
        source && source->Imported() && source->id != kBuiltInSource) {
        dialogs_.show_message(QString("The map source \"%1\" was imported from a file: it has no "
                                      "server to download from.")
                                  .arg(QString::fromStdString(source->name)));
        return;
    }
    // The path list begins with home, so it takes a second entry for the mission to have points.
    TOfflineAreaDialog dialog(
        sources_.zoom(), sources_.mission_path().size() > 1,
        [this](TOfflineArea area, int deepest) { return Plan(area, deepest); },
        DialogOwner(window_));
    if (!dialogs_.run_area_dialog(dialog)) return;
    const TAreaPlan& plan = dialog.plan();
    // The dialog's own button is disabled for such plans, but an injected run_area_dialog can
    // return true for one.
    if (plan.Refused() || plan.tiles.empty()) {
        dialogs_.show_message(QString::fromStdString(AreaPlanText(plan)));
        return;
    }
    // Queued before the area is recorded and the run started, so a failed write leaves neither
    // behind.
    if (!Queue().Add(plan.tiles)) {
        dialogs_.show_message(
            "The tiles cannot be queued: the settings file cannot be written, so nothing can be "
            "downloaded for offline use.");
        return;
    }
    // The area is kept whatever the cache's size limit, until the user removes it.
    const QString name =
        QString("%1, zoom %2-%3")
            .arg(dialog.area() == TOfflineArea::kView ? "Visible area" : "Mission path")
            .arg(sources_.zoom())
            .arg(dialog.deepest());
    // The places are worked out again because the plan lists only the missing tiles, while the
    // kept area must also include those already cached.
    OfflineAreas(store_).Add(Source(), name.toStdString(),
                             AreaTiles(dialog.area(), dialog.deepest()).places);
    StartRun();
}

void TOfflineMenu::ResumeClick() {
    if (!downloader_.Running()) StartRun();
}

void TOfflineMenu::DiscardClick() {
    if (!downloader_.Running()) Queue().Clear();
    RefreshMenu();
}

void TOfflineMenu::CheckCoverageClick() {
    const std::optional<int> zoom = dialogs_.ask_zoom(sources_.zoom());
    if (!zoom) return;
    const TCoverage coverage = CheckCoverage(sources_.mission_path(), *zoom, store_);
    dialogs_.show_message(QString::fromStdString(CoverageText(coverage)));
}

// The whole queue, with a new progress window.
void TOfflineMenu::StartRun() {
    // Fixed for the whole run: the progress window captures this id and keeps counting the same
    // queue if the map switches to another source meanwhile.
    const int64_t source = Source();
    std::optional<TileSource> added;
    if (source != kBuiltInSource) added = MapSources(store_).FindId(source);
    // When the downloader does not start, the previous progress window is left as it is.
    if (!downloader_.Start(MapService::Load(store_), sources_.map_version(), added)) return;
    // The pointer is already null if the user closed the last window, which deletes itself on
    // closing; deleting null does nothing.
    delete progress_.data();
    progress_ = new TOfflineProgress(
        downloader_, [this, source] { return OfflineQueue(store_, source).Count(); },
        DialogOwner(window_));
    progress_->setAttribute(Qt::WA_DeleteOnClose);
    // The menu is brought up to date before the signal goes out, so listeners see the new state of
    // its items.
    connect(progress_, &TOfflineProgress::RunEnded, this, [this] {
        RefreshMenu();
        emit RunEnded();
    });
    progress_->show();
}

}  // namespace sky::console
