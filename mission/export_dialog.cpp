/*
 * Lets the user pick what to export and at which zoom levels. The combo box lists the offline
 * areas in the order of areas_, followed by one extra entry for the visible area, and area()
 * relies on that order to turn the index back into an id. The zoom boxes and the note apply only
 * to the extra entry.
 */
#include "mission/export_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QStringList>
#include <algorithm>

#include "store/tile_source.h"

namespace sky::console {

QString CachedZoomsText(const std::vector<int>& zooms) {
    if (zooms.empty()) return "No tiles of this map source are cached in the visible area.";
    // Needs ascending levels without duplicates. For 14, 15, 16 the span 16 - 14 + 1 equals the
    // size 3, so a range is shown; for 14, 16 the span is 3 but the size 2, so the levels are
    // listed.
    if (zooms.back() - zooms.front() + 1 == static_cast<int>(zooms.size())) {
        if (zooms.size() == 1) return QString("Tiles are cached here at zoom %1.").arg(zooms[0]);
        return QString("Tiles are cached here at zoom %1 to %2.")
            .arg(zooms.front())
            .arg(zooms.back());
    }
    QStringList levels;
    for (int z : zooms) levels << QString::number(z);
    return "Tiles are cached here at zoom " + levels.join(", ") + ".";
}

TExportDialog::TExportDialog(const std::vector<OfflineArea>& areas,
                             const std::vector<int>& cached_zooms, int zoom, QWidget* parent)
    : QDialog(parent),
      which(new QComboBox),
      from(new QSpinBox),
      to(new QSpinBox),
      note(new QLabel(CachedZoomsText(cached_zooms))),
      areas_(areas) {
    setWindowTitle("Export offline area as MBTiles");
    which->setObjectName("ExportArea");
    from->setObjectName("ExportFromZoom");
    to->setObjectName("ExportToZoom");
    note->setObjectName("ExportNote");
    note->setWordWrap(true);
    for (const OfflineArea& a : areas) which->addItem(QString::fromStdString(a.name));
    which->addItem("The visible area");
    for (QSpinBox* box : {from, to}) box->setRange(kSourceMinZoom, kSourceMaxZoom);
    from->setValue(cached_zooms.empty() ? zoom : cached_zooms.front());
    // With nothing cached, a map at zoom 12 suggests 12 to 14, cut off at kSourceMaxZoom.
    to->setValue(cached_zooms.empty() ? std::min(zoom + 2, kSourceMaxZoom) : cached_zooms.back());
    auto enable = [this] {
        const bool visible = !area().has_value();
        from->setEnabled(visible);
        to->setEnabled(visible);
        note->setVisible(visible);
    };
    connect(which, &QComboBox::currentIndexChanged, this, enable);
    // The combo box selected its first entry before the signal was connected, so the initial state
    // has to be set by hand.
    enable();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* form = new QFormLayout(this);
    form->addRow("Area:", which);
    form->addRow("From zoom:", from);
    form->addRow("To zoom:", to);
    form->addRow(note);
    form->addRow(buttons);
}

std::optional<int64_t> TExportDialog::area() const {
    const int index = which->currentIndex();
    // With two areas, indexes 0 and 1 are areas and 2 is the visible area.
    if (index < 0 || index >= static_cast<int>(areas_.size())) return std::nullopt;
    return areas_[static_cast<size_t>(index)].id;
}

}  // namespace sky::console
