#pragma once
// The map half of the mission window: the 512 x 512 map (Image1) with its
// menu, the zoom slider and the map controls beside it. It keeps the view
// (zoom, centre, drag), the nine tile slots, the markers and the composed
// picture, and redraws on the window timer's tick: tiles from the cache,
// missing ones asked of the downloader, then the crosshair and the path.

#include <QWidget>
#include <functional>
#include <span>
#include <vector>

#include "link/link.h"
#include "mission/map_compositor.h"
#include "mission/map_drawing.h"
#include "mission/map_markers.h"
#include "mission/map_view.h"
#include "mission/view_slots.h"
#include "platform/tile_downloader.h"
#include "store/map_sources.h"
#include "store/settings_access.h"
#include "store/tile_cache.h"

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QPainter;
class QPushButton;
class QSlider;
class QTimer;

namespace sky::console {

class TMapArea;
class TMapMouseTool;

// What the map works with besides the link: the tile cache, the downloader
// and the database compaction of "Compress DB"; the station owns all three.
struct TMapTiles {
    TileCache& cache;
    TileDownloader& downloader;
    std::function<void()> compact_store;
};

// The source the map shows, set by the map source menu: the built-in one,
// or an added one whose tiles come from `tiles` and whose missing tiles are
// asked of `request`.
struct TMapSourceView {
    int64_t id = kBuiltInSource;
    MapSources* tiles = nullptr;
    // Starts a download of the tile if one may start; window thread.
    std::function<bool(TileAddress, bool load_map)> request;
    // Drawn in the map's lower right corner.
    QString attribution;
};

// What the map tells the source menu, whatever the source.
struct TMapSourceHooks {
    // Tiles read from the cache by a redraw, now shown.
    std::function<void(int64_t source, std::span<const TileAddress>)> shown;
    // The tiles in view, at every redraw.
    std::function<void(std::span<const TileAddress>)> view_tiles;
    // The end of each map timer tick.
    std::function<void()> tick;
    // A transfer of the source's own downloader is running (the map's
    // close waits for it, as for the built-in one).
    std::function<bool()> busy;
};

class TMapPanel : public QWidget {
    Q_OBJECT
public:
    // The timer is the mission window's Timer1 ("Compress DB" pauses it).
    TMapPanel(TLink& link, SettingsAccess& settings, TMapTiles tiles, QTimer& timer,
              QWidget* parent = nullptr);

    TMapView& view() { return view_; }
    const TMapView& view() const { return view_; }
    TViewSlots& view_slots() { return slots_; }
    const QImage& picture() const { return picture_; }
    QMenu& map_menu() { return *MapMenu; }
    bool map_busy() const { return map_busy_; }

    // Right after the store opens: the markers are read from the image
    // folder (returns the files that could not be read) and every slot looks
    // in the cache again.
    QStringList OnStoreOpened(const QString& image_folder);
    // The mission's path points, drawn from the next redraw on.
    void SetPath(std::vector<TLatLon> points) { path_ = std::move(points); }
    // Per leg of the path, too close to the terrain: drawn red.
    void SetLowLegs(std::vector<bool> low) { low_legs_ = std::move(low); }
    const std::vector<bool>& low_legs() const { return low_legs_; }
    // Home, then the path points: what the map draws as the path.
    std::vector<TLatLon> HomeAndPath() const;
    // Drawing on the map with the mouse (nullptr: none), and what it draws
    // over the path at every redraw.
    void SetMouseTool(TMapMouseTool* tool);
    void SetOverlay(std::function<void(QPainter&)> overlay) { overlay_ = std::move(overlay); }
    // The end of the window timer's tick: redraw unless busy, the imagery
    // version once known, and the source menu's tick.
    void MapTick();
    void RedrawMap();
    // Shows another source from the next redraw on; every slot reloads.
    void SetMapSource(TMapSourceView source);
    const TMapSourceView& map_source() const { return source_; }
    void SetSourceHooks(TMapSourceHooks hooks) { source_hooks_ = std::move(hooks); }
    // After a GPS message: follow the plane when asked to.
    void OnGpsMessage();
    // Waits, processing window events, until no redraw, deletion or
    // compaction runs and the downloader is idle (bounded by its time limits).
    void WaitUntilIdle();

    void ShowMode(uint8_t flight_mode);
    bool TrackingMission() const;
    bool CopyingToActions() const;

    // Handlers, named after their controls.
    void Button12Click();  // Set Map Home
    void Button13Click();  // Goto Home
    void CheckBox1Click();
    void CheckBox2Click();
    void CheckBox3Click();
    void TrackBar1Change(int position);
    void ReloadViewClick();
    void ClearZoomLevelClick();
    void ClearAllMapClick();
    void CompressDBClick();

signals:
    // Set Map Home moved home: the mission path starts there now.
    void HomeChanged();

private:
    void BuildMenu();
    QWidget* BuildControls();
    // A tile deletion with the map marked busy, then every slot reloads.
    void DeleteTiles(const std::function<void()>& deletion);
    TMapScene Scene() const;
    void DrawAttribution(QPainter& p) const;
    TLatLon Home() const;

    TLink& link_;
    SettingsAccess& settings_;
    TMapTiles tiles_;
    QTimer& timer_;
    TMapView view_;
    TViewSlots slots_;
    TMapCompositor compositor_;
    TMapMarkers markers_;
    QImage picture_;
    std::vector<TLatLon> path_;
    std::vector<bool> low_legs_;
    bool map_busy_ = false;
    std::function<void(QPainter&)> overlay_;
    TMapSourceView source_;
    TMapSourceHooks source_hooks_;

    TMapArea* Image1;
    QMenu* MapMenu;
    QSlider* TrackBar1;
    QLabel *Label9, *Label1, *khmLabel;
    QCheckBox *CheckBox1, *CheckBox2, *CheckBox3, *CheckBox4;
    QPushButton *Button12, *Button13;
};

}  // namespace sky::console
