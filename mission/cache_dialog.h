#pragma once
// "Cache...": the tiles kept per source and zoom level with their size, the
// offline areas (whose tiles the size limit never removes), and the size
// limit itself. Tiles are removed by source or by zoom level, areas one by
// one; each removal is asked about first.

#include <QDialog>
#include <functional>

#include "store/cache_trim.h"
#include "store/offline_areas.h"

class QLabel;
class QPushButton;
class QSpinBox;
class QTreeWidget;

namespace sky::console {

class TCacheDialog : public QDialog {
    Q_OBJECT
public:
    using Confirm = std::function<bool(const QString& question)>;

    // initial_limit_mb: the size limit as the settings hold it; a new one is saved
    // there. changed: after every removal and change of the limit.
    TCacheDialog(MapSources& sources, SettingsAccess& settings, int initial_limit_mb,
                 Confirm confirm, std::function<void()> changed, QWidget* parent = nullptr);

    void Refresh();
    // The selected row's removal (a source's tiles, or one zoom level of them).
    void RemoveTilesClick();
    void RemoveAreaClick();
    void LimitChanged(int megabytes);

    QTreeWidget* usage;
    QTreeWidget* areas;
    QPushButton *remove_tiles, *remove_area;
    QSpinBox* limit_mb;
    QLabel* total;

private:
    MapSources& sources_;
    SettingsAccess& settings_;
    OfflineAreas areas_store_;
    Confirm confirm_;
    std::function<void()> changed_;
    int64_t limit_bytes_;
};

// "1.5 MB", "15.3 kB".
QString SizeText(int64_t bytes);

}  // namespace sky::console
