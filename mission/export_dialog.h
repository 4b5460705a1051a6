#pragma once
// The area chooser of "Export offline area as MBTiles...": an offline area,
// or the visible area at the zoom levels chosen. The levels start at those
// with cached tiles in the visible area, and a note says where tiles are
// cached (or that none are).

#include <QDialog>
#include <optional>
#include <vector>

#include "store/offline_areas.h"

class QComboBox;
class QLabel;
class QSpinBox;

namespace sky::console {

class TExportDialog : public QDialog {
    Q_OBJECT
public:
    // cached_zooms: the levels, lowest first, with tiles of the source in
    // the visible area; zoom: the map's.
    TExportDialog(const std::vector<OfflineArea>& areas, const std::vector<int>& cached_zooms,
                  int zoom, QWidget* parent = nullptr);

    // The offline area chosen, or none for the visible area.
    std::optional<int64_t> area() const;

    QComboBox* which;
    QSpinBox* from;
    QSpinBox* to;
    QLabel* note;

private:
    std::vector<OfflineArea> areas_;
};

// "Tiles are cached here at zoom 14 to 16." (or at the levels listed), or
// that none are.
QString CachedZoomsText(const std::vector<int>& zooms);

}  // namespace sky::console
