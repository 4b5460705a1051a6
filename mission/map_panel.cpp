/*
 * Runs the map on the window's timer: handlers change the view, the source or the slots, and the
 * next tick turns that state into a picture. MapTick calls RedrawMap, which has the compositor
 * fill picture_, passes on the tiles it lacked and paints the path last. The flag map_busy_ ties
 * the paths together: redraws, deletions and compaction set it, MapTick skips its redraw while it
 * is set, and WaitUntilIdle waits for it to clear. No handler calls RedrawMap itself, so a change
 * shows at the next tick.
 */
#include "mission/map_panel.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QSlider>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QtMath>
#include <algorithm>
#include <array>

#include "mission/map_area.h"
#include "mission/map_home_setting.h"
#include "mission/mission_status.h"
#include "mission/named_widgets.h"

namespace sky::console {
namespace {

// Waits for a condition to clear while the window keeps handling events.
void ProcessEventsWhile(const std::function<bool()>& busy) {
    // Other handlers, the timer's among them, can run inside this loop, so anything read before it
    // may have changed afterwards. The short sleep keeps the wait from taking a whole processor
    // core.
    while (busy()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

}  // namespace

// The compositor is built from tiles_.cache, so tiles_ has to stay declared before compositor_ in
// the class; members are initialised in the order of declaration, not of this list.
TMapPanel::TMapPanel(TLink& link, SettingsAccess& settings, TMapTiles tiles, QTimer& timer,
                     QWidget* parent)
    : QWidget(parent),
      link_(link),
      settings_(settings),
      tiles_(std::move(tiles)),
      timer_(timer),
      compositor_(tiles_.cache, slots_),
      picture_(map::kViewSize, map::kViewSize, QImage::Format_RGB32) {
    picture_.fill(Qt::black);
    // The menu comes first because the map area is handed a reference to it.
    BuildMenu();
    Image1 = new TMapArea(view_, picture_, *MapMenu, this);
    TrackBar1 = Named(new QSlider(Qt::Vertical), "TrackBar1");
    TrackBar1->setRange(3, 20);
    // Set before the signal is connected, so this value does not reach the view. The view's own
    // starting zoom has to agree with it for the slider to show the true zoom.
    TrackBar1->setValue(18);
    connect(TrackBar1, &QSlider::valueChanged, this, &TMapPanel::TrackBar1Change);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Image1, 0, Qt::AlignTop);
    layout->addWidget(TrackBar1);
    layout->addWidget(BuildControls());
}

void TMapPanel::BuildMenu() {
    MapMenu = Named(new QMenu(this), "MapMenu");
    auto add = [](QMenu* menu, const char* caption, const char* name) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(name);
        return action;
    };
    connect(add(MapMenu, "Reload view", "ReloadView"), &QAction::triggered, this,
            &TMapPanel::ReloadViewClick);
    QMenu* service = MapMenu->addMenu("Service");
    service->setObjectName("Service");
    connect(add(service, "Clear zoom level", "ClearZoomLevel"), &QAction::triggered, this,
            &TMapPanel::ClearZoomLevelClick);
    connect(add(service, "Clear all map", "ClearAllMap"), &QAction::triggered, this,
            &TMapPanel::ClearAllMapClick);
    connect(add(service, "Compress DB", "CompressDB"), &QAction::triggered, this,
            &TMapPanel::CompressDBClick);
    // The imagery version is fetched once per run; this item stays disabled.
    add(service, "Update map version", "UpdateMapVersion")->setEnabled(false);
}

QWidget* TMapPanel::BuildControls() {
    // Created without a parent; the constructor's layout gives it one, and the box does the same
    // for the controls added to it.
    auto* panel = new QWidget;
    auto* box = new QVBoxLayout(panel);
    Label9 = Named(new QLabel("current"), "Label9");
    Label1 = Named(new QLabel("Autopilot mode: -"), "Label1");
    khmLabel = Named(new QLabel("v"), "khmLabel");
    CheckBox1 = Named(new QCheckBox("Follow the plane"), "CheckBox1", "Centered Vehicle");
    CheckBox2 = Named(new QCheckBox("Track the mission"), "CheckBox2",
                      "Highlight the current mission line");
    CheckBox3 = Named(new QCheckBox("Load map"), "CheckBox3");
    CheckBox4 = Named(new QCheckBox("Copy to actions"), "CheckBox4");
    Button12 = NamedButton("Set Map Home", "Button12");
    Button13 = NamedButton("Goto Home", "Button13");
    // Map search and the CLI shortcut are placeholders with no action.
    auto* Edit1 = Named(new QLineEdit, "Edit1");
    auto* Button1 = NamedButton("Locate", "Button1");
    auto* Button14 = NamedButton(">>CLI", "Button14");
    box->addWidget(new QLabel("Search on Map:"));
    for (QWidget* w : std::initializer_list<QWidget*>{Edit1, Button1, Label9, CheckBox1, CheckBox2,
                                                      CheckBox3, CheckBox4, Button12, Button13,
                                                      khmLabel, Label1, Button14}) {
        box->addWidget(w);
    }
    box->addStretch(1);
    // The clicked signal comes from the user only, not from setChecked, so when one of the first
    // two boxes clears the other, the other's handler does not run.
    connect(CheckBox1, &QCheckBox::clicked, this, &TMapPanel::CheckBox1Click);
    connect(CheckBox2, &QCheckBox::clicked, this, &TMapPanel::CheckBox2Click);
    connect(CheckBox3, &QCheckBox::clicked, this, &TMapPanel::CheckBox3Click);
    connect(Button12, &QPushButton::clicked, this, &TMapPanel::Button12Click);
    connect(Button13, &QPushButton::clicked, this, &TMapPanel::Button13Click);
    return panel;
}

QStringList TMapPanel::OnStoreOpened(const QString& image_folder) {
    slots_.ReloadAll();
    return markers_.Load(image_folder);
}

void TMapPanel::SetMouseTool(TMapMouseTool* tool) { Image1->SetMouseTool(tool); }

TLatLon TMapPanel::Home() const { return {link_.telemetry.home_lat, link_.telemetry.home_lon}; }

std::vector<TLatLon> TMapPanel::HomeAndPath() const {
    // Home takes index 0, so path point k is found at index k + 1.
    std::vector<TLatLon> points{Home()};
    points.insert(points.end(), path_.begin(), path_.end());
    return points;
}

TMapScene TMapPanel::Scene() const {
    const TTelemetry& t = link_.telemetry;
    // Filled by position, so the order must follow the fields of TMapScene: home, path, target,
    // vehicle, low legs. Target and vehicle start out absent.
    TMapScene scene{Home(), path_, std::nullopt, std::nullopt, low_legs_};
    // A latitude of exactly 0 means the position is not known yet.
    if (t.target_lat != 0) scene.target = TLatLon{t.target_lat, t.target_lon};
    if (t.vehicle_lat != 0) scene.vehicle = TLatLon{t.vehicle_lat, t.vehicle_lon};
    return scene;
}

// Does not test map_busy_ itself; MapTick does that before calling. The steps depend on each
// other: the view is settled first, then the tiles are composed, and the lines and markers go on
// top, since composing would paint over them.
void TMapPanel::RedrawMap() {
    map_busy_ = true;
    // The picture has the map area's device pixels, so that the path and the
    // markers are drawn sharp at 150 % and 200 % (the tiles are enlarged).
    const qreal ratio = Image1->devicePixelRatioF();
    if (picture_.devicePixelRatio() != ratio) {
        // Rounded up so that a fractional size is still covered: a ratio of 1.5 gives 768 device
        // pixels, and 1.1 gives 563.2, so 564. Painting goes on in 512 logical pixels at any
        // ratio.
        const int side = qCeil(map::kViewSize * ratio);
        picture_ = QImage(side, side, QImage::Format_RGB32);
        picture_.setDevicePixelRatio(ratio);
        picture_.fill(Qt::black);
    }
    // A pending drag has to be applied before the centre is read, or the label, the tiles and the
    // path would not agree on it.
    view_.ApplyDrag();
    Label9->setText(QString::fromStdString(view_.CentreText()));
    const bool load_map = CheckBox3->isChecked();
    TileDownloader& downloader = tiles_.downloader;
    // Tiles that failed are retried later while in view, forgotten once not.
    std::array<TileAddress, kViewSlots> shown;
    const std::array<TViewTile, kViewSlots> view_tiles =
        ViewTiles(view_.centre_pixel(), view_.zoom());
    std::transform(view_tiles.begin(), view_tiles.end(), shown.begin(),
                   [](const TViewTile& v) { return v.tile; });
    downloader.OnViewTiles(shown, view_.centre_pixel().x, view_.centre_pixel().y);
    if (source_hooks_.view_tiles) source_hooks_.view_tiles(shown);
    const bool added_source = source_.id != kBuiltInSource;
    // Collects the built-in source's missing tiles for one request after composing. An added
    // source is asked tile by tile instead, from inside the callback.
    std::vector<std::pair<TileLayer, TileAddress>> missing;
    compositor_.ComposeView(picture_, view_.centre_pixel(), view_.zoom(),
                            [&](TileLayer layer, TileAddress t) {
                                // A transfer that ended since the lookup may
                                // have brought this very tile: its slot is
                                // marked before the tile leaves the queue.
                                if (!slots_.Missing(layer, t)) return;
                                if (!added_source) {
                                    missing.emplace_back(layer, t);
                                } else if (source_.request) {
                                    source_.request(t, load_map);
                                }
                            });
    // All at once, so that the nearest the centre go first.
    downloader.RequestTiles(missing, load_map);
    // Taken on every redraw, even with no hook set, because taking is what empties the
    // compositor's list; otherwise it would keep growing.
    const std::vector<TileAddress> loaded = compositor_.TakeLoaded();
    if (!loaded.empty() && source_hooks_.shown) source_hooks_.shown(source_.id, loaded);
    {
        // The enclosing block ends the painter before the map area is told to show the picture.
        QPainter p(&picture_);
        DrawCrosshair(p, palette().color(QPalette::Button));
        DrawPath(p, view_, Scene(), markers_);
        if (overlay_) overlay_(p);
        DrawAttribution(p);
    }
    Image1->update();
    map_busy_ = false;
}

void TMapPanel::SetMapSource(TMapSourceView source) {
    // The compositor must know the new source before the next redraw, and the slots must reload
    // because their pictures still come from the former one.
    source_ = std::move(source);
    compositor_.SetSource(source_.id, source_.tiles);
    slots_.ReloadAll();
}

// The source's attribution in the lower right corner, on a light band so it
// reads over any imagery.
void TMapPanel::DrawAttribution(QPainter& p) const {
    if (source_.attribution.isEmpty()) return;
    QFont font = p.font();
    font.setPixelSize(11);
    p.setFont(font);
    const QFontMetrics metrics(font);
    // Cut to 504 pixels so that the band, 8 pixels wider than its text, never exceeds the map's
    // 512. A text 100 pixels wide gets a band 108 wide that starts at 404.
    const QString text =
        metrics.elidedText(source_.attribution, Qt::ElideRight, map::kViewSize - 8);
    const QRect band(map::kViewSize - metrics.horizontalAdvance(text) - 8,
                     map::kViewSize - metrics.height() - 2, metrics.horizontalAdvance(text) + 8,
                     metrics.height() + 2);
    p.fillRect(band, QColor(255, 255, 255, 190));
    p.setPen(Qt::black);
    p.drawText(band, Qt::AlignCenter, text);
}

void TMapPanel::MapTick() {
    TileDownloader& downloader = tiles_.downloader;
    // Only the redraw is skipped while the map is busy; the version label and the source's tick
    // still get their turn.
    if (!map_busy_) RedrawMap();
    // The worker never touches a control; the label follows here.
    if (downloader.map_version_known()) {
        khmLabel->setText("v" + QString::fromStdString(downloader.map_version()));
    }
    if (source_hooks_.tick) source_hooks_.tick();
}

void TMapPanel::OnGpsMessage() {
    if (CheckBox1->isChecked()) {
        // Moves the centre only; the picture follows at the next tick.
        view_.CenterMapOn({link_.telemetry.vehicle_lat, link_.telemetry.vehicle_lon});
    }
}

void TMapPanel::WaitUntilIdle() {
    // Must not be entered from within a redraw, a deletion or a compaction: map_busy_ is cleared
    // only when that work goes on, so the loop would never end. A source without a busy hook
    // counts as idle.
    ProcessEventsWhile([this] {
        return map_busy_ || !tiles_.downloader.Idle() || !tiles_.downloader.TilesIdle() ||
               (source_hooks_.busy && source_hooks_.busy());
    });
}

void TMapPanel::ShowMode(uint8_t flight_mode) {
    // For a mode without a name the label keeps its previous text.
    if (auto name = MissionStatusModeName(flight_mode)) {
        Label1->setText(QString::fromStdString(*name));
    }
}

bool TMapPanel::TrackingMission() const { return CheckBox2->isChecked(); }
bool TMapPanel::CopyingToActions() const { return CheckBox4->isChecked(); }

void TMapPanel::Button12Click() {
    const TLatLon centre = view_.centre();
    SaveMapHome(settings_, centre);
    // Has to come before the signal, so that a receiver asking for HomeAndPath already gets the
    // new home. The telemetry takes the centre in full precision, while the saved copy is rounded
    // to single.
    UseMapHome(link_.telemetry, centre);
    emit HomeChanged();
}

void TMapPanel::Button13Click() { view_.CenterMapOn(Home()); }

void TMapPanel::CheckBox1Click() {
    // Following the plane and tracking the mission exclude each other, though both may be off.
    // Clearing this box leaves the other as it is.
    if (CheckBox1->isChecked()) CheckBox2->setChecked(false);
}

void TMapPanel::CheckBox2Click() {
    if (CheckBox2->isChecked()) CheckBox1->setChecked(false);
}

void TMapPanel::CheckBox3Click() {
    TileDownloader& downloader = tiles_.downloader;
    // Nothing to fetch when the box was just cleared or the version is already known.
    if (!CheckBox3->isChecked() || downloader.map_version_known()) return;
    ProcessEventsWhile([&downloader] { return !downloader.Idle(); });
    // The transfer waited for may have been the version page itself.
    if (!downloader.map_version_known()) downloader.FetchMapVersion();
}

void TMapPanel::TrackBar1Change(int position) { view_.SetZoom(position); }

void TMapPanel::DeleteTiles(const std::function<void()>& deletion) {
    // Keeps a tick from redrawing halfway through the deletion. The slots reload only afterwards,
    // so that they look in the cache once the tiles are gone and do not go on showing their old
    // composites.
    map_busy_ = true;
    deletion();
    map_busy_ = false;
    slots_.ReloadAll();
}

void TMapPanel::ReloadViewClick() {
    DeleteTiles([this] {
        const TPixel centre = view_.centre_pixel();
        tiles_.cache.DeleteViewTiles(centre.x, centre.y, view_.zoom());
    });
}

void TMapPanel::ClearZoomLevelClick() {
    DeleteTiles([this] { tiles_.cache.DeleteZoomTiles(view_.zoom()); });
}

void TMapPanel::ClearAllMapClick() {
    DeleteTiles([this] { tiles_.cache.DeleteAllTiles(); });
}

void TMapPanel::CompressDBClick() {
    // The flag alone would hold back only the redraw; stopping the timer holds back the rest of
    // the tick too, until the compaction has returned. Without a compaction function the timer is
    // merely restarted.
    timer_.stop();
    map_busy_ = true;
    if (tiles_.compact_store) tiles_.compact_store();
    map_busy_ = false;
    timer_.start();
}

}  // namespace sky::console
