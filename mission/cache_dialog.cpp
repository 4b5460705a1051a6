/*
 * Fills two trees from the tile store and carries out the removals and limit changes made in the
 * dialog. Refresh rebuilds both trees and the total line from scratch, and the ids it stores in
 * the rows are what the click handlers read back to know what to remove. The handlers change the
 * store or the settings first, then call Refresh, and last tell the owner through changed_. The
 * total line reads limit_bytes_, so a new limit has to be in place before Refresh runs.
 */
#include "mission/cache_dialog.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <map>

#include "base/number_format.h"
#include "platform/elided_label.h"

namespace sky::console {
namespace {

// Same role number as kAreaRole, which causes no clash because the two are used on the rows of
// different trees.
constexpr int kSourceRole = Qt::UserRole;
constexpr int kZoomRole = Qt::UserRole + 1;  // -1 on a source's own row
constexpr int kAreaRole = Qt::UserRole;

}  // namespace

QString SizeText(int64_t bytes) { return QString::fromStdString(FormatByteSize(bytes)); }

// confirm is called without a check and so must hold a function, while changed may be empty.
// sources and settings are kept by reference and have to outlive the dialog.
TCacheDialog::TCacheDialog(MapSources& sources, SettingsAccess& settings, int initial_limit_mb,
                           Confirm confirm, std::function<void()> changed, QWidget* parent)
    : QDialog(parent),
      sources_(sources),
      settings_(settings),
      areas_store_(sources.store()),
      confirm_(std::move(confirm)),
      changed_(std::move(changed)),
      limit_bytes_(int64_t{initial_limit_mb} * kBytesPerMb) {
    setWindowTitle("Map tile cache");
    usage = new QTreeWidget;
    usage->setObjectName("usage");
    usage->setHeaderLabels({"Source / zoom", "Tiles", "Size"});
    usage->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    areas = new QTreeWidget;
    areas->setObjectName("areas");
    areas->setHeaderLabels({"Offline area", "Tiles", "Since"});
    areas->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    areas->setRootIsDecorated(false);
    remove_tiles = new QPushButton("Remove tiles");
    remove_area = new QPushButton("Remove area");
    limit_mb = new QSpinBox;
    limit_mb->setRange(16, 1000000);
    limit_mb->setSuffix(" MB");
    total = new ElidedLabel;
    total->setObjectName("total");

    auto* tile_buttons = new QHBoxLayout;
    tile_buttons->addWidget(remove_tiles);
    tile_buttons->addStretch(1);
    tile_buttons->addWidget(new QLabel("Size limit:"));
    tile_buttons->addWidget(limit_mb);
    auto* area_buttons = new QHBoxLayout;
    area_buttons->addWidget(remove_area);
    area_buttons->addStretch(1);
    auto* close = new QDialogButtonBox(QDialogButtonBox::Close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(usage, 3);
    layout->addWidget(total);
    layout->addLayout(tile_buttons);
    layout->addWidget(new QLabel("Offline areas: their tiles stay whatever the size limit."));
    layout->addWidget(areas, 2);
    layout->addLayout(area_buttons);
    layout->addWidget(close);
    resize(560, 520);

    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(remove_tiles, &QPushButton::clicked, this, &TCacheDialog::RemoveTilesClick);
    connect(remove_area, &QPushButton::clicked, this, &TCacheDialog::RemoveAreaClick);
    // Set before valueChanged is connected, so that opening the dialog does not save the limit
    // again or report a change.
    limit_mb->setValue(initial_limit_mb);
    connect(limit_mb, &QSpinBox::valueChanged, this, &TCacheDialog::LimitChanged);
    Refresh();
}

void TCacheDialog::Refresh() {
    // Clearing deletes the row items, so no pointer to a row may be kept across a Refresh.
    usage->clear();
    std::map<int64_t, QTreeWidgetItem*> rows;
    std::map<int64_t, CacheUsage> totals;
    int64_t all = 0;
    for (const CacheUsage& u : sources_.Usage()) {
        // A reference into the map: the first entry of a source inserts a null pointer, and
        // assigning row below stores the new parent for that source's later zoom levels.
        QTreeWidgetItem*& row = rows[u.source];
        if (row == nullptr) {
            // Tiles can still be counted for a source that is no longer found; they get a row too,
            // so that they can be removed.
            const std::optional<TileSource> s = sources_.FindId(u.source);
            row = new QTreeWidgetItem(usage,
                                      {QString::fromStdString(s ? s->name : "Removed source")});
            row->setData(0, kSourceRole, QVariant::fromValue<qlonglong>(u.source));
            row->setData(0, kZoomRole, -1);
        }
        auto* level = new QTreeWidgetItem(
            row, {QString("Zoom %1").arg(u.zoom), QString::number(u.tiles), SizeText(u.bytes)});
        // The zoom row carries the source id as well, so RemoveTilesClick reads both values from
        // whichever row is selected.
        level->setData(0, kSourceRole, QVariant::fromValue<qlonglong>(u.source));
        level->setData(0, kZoomRole, u.zoom);
        totals[u.source].tiles += u.tiles;
        totals[u.source].bytes += u.bytes;
        all += u.bytes;
    }
    // The sums are complete only after the loop above. A source with 10 tiles at zoom 14 and 40 at
    // zoom 15 shows 50 on its own row.
    for (auto& [source, row] : rows) {
        row->setText(1, QString::number(totals[source].tiles));
        row->setText(2, SizeText(totals[source].bytes));
    }
    total->setText(
        QString("All sources: %1 of %2 allowed").arg(SizeText(all), SizeText(limit_bytes_)));
    areas->clear();
    for (const OfflineArea& a : areas_store_.List()) {
        const std::optional<TileSource> s = sources_.FindId(a.source);
        auto* row = new QTreeWidgetItem(
            areas, {QString::fromStdString(a.name + " (" + (s ? s->name : "?") + ")"),
                    QString::number(a.places),
                    QDateTime::fromSecsSinceEpoch(a.created).toString("yyyy-MM-dd")});
        row->setData(0, kAreaRole, QVariant::fromValue<qlonglong>(a.id));
    }
}

void TCacheDialog::RemoveTilesClick() {
    QTreeWidgetItem* row = usage->currentItem();
    if (row == nullptr) return;
    const int64_t source = row->data(0, kSourceRole).toLongLong();
    const int zoom = row->data(0, kZoomRole).toInt();
    // Only zoom rows have a parent. A source's own row carries -1 and takes the first branch, so
    // parent() is not followed when it is null.
    const QString what =
        zoom < 0 ? QString("every tile of %1").arg(row->text(0))
                 : QString("the tiles of %1 at zoom %2").arg(row->parent()->text(0)).arg(zoom);
    if (!confirm_(QString("Remove %1 from the cache? Tiles of offline areas go too.").arg(what))) {
        return;
    }
    // nullopt stands for all zoom levels of the source; the -1 marker stays inside the dialog.
    sources_.DeleteTiles(source, zoom < 0 ? std::nullopt : std::optional<int>(zoom));
    Refresh();
    if (changed_) changed_();
}

void TCacheDialog::RemoveAreaClick() {
    QTreeWidgetItem* row = areas->currentItem();
    if (row == nullptr) return;
    if (!confirm_(QString("Remove the offline area \"%1\"? Its tiles stay in the cache but may "
                          "be removed when the cache is over its size limit.")
                      .arg(row->text(0)))) {
        return;
    }
    // Removes by the stored id rather than by the row's text, since that text is only a label made
    // of the area's and the source's names.
    areas_store_.Remove(row->data(0, kAreaRole).toLongLong());
    Refresh();
    if (changed_) changed_();
}

void TCacheDialog::LimitChanged(int megabytes) {
    settings_.SaveInt(kCacheLimitSetting, megabytes);
    // Widened before multiplying: the largest limit, 1000000 MB, is far more bytes than a 32-bit
    // int can hold.
    limit_bytes_ = int64_t{megabytes} * kBytesPerMb;
    Refresh();
    if (changed_) changed_();
}

}  // namespace sky::console
