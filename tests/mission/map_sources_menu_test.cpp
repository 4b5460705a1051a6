// The map source items of the map menu on a real settings file: an added
// source served by a stand-in XYZ server on 127.0.0.1 shown with its
// attribution, the report of a source that answers with something else,
// MBTiles import shown with no network and export of an offline area read
// back, the cache dialog, and the shown marks the cache limit goes by.
#include "mission/map_sources_menu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <cstdlib>
#include <thread>

#include "mission/cache_dialog.h"
#include "mission/export_dialog.h"
#include "mission/map_panel.h"
#include "mission/map_source_dialog.h"
#include "store/mbtiles.h"
#include "tests/mission/map_tiles_fixture.h"
#include "tests/support/http_server.h"
#include "tests/support/mbtiles_file.h"
#include "tests/support/memory_settings.h"
#include "tests/support/source_dir.h"

namespace sky::console {
namespace {

using namespace std::chrono_literals;

// Each channel is far from the one in kNoData, so Near() with its default tolerance cannot take an
// empty spot for a tile.
const QColor kTileColour(230, 160, 20);
const QColor kNoData(0, 0, 255);

// A real 256 x 256 PNG of one colour.
std::string TilePng(const QColor& colour = kTileColour) {
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// With SKY_SHOT_DIR set, the map part of the window is saved there for a look.
void SaveShot(QWidget& widget, const char* name) {
    if (const char* folder = std::getenv("SKY_SHOT_DIR")) {
        widget.grab().save(QString("%1/%2").arg(folder, name));
    }
}

// Compares channel by channel and ignores alpha. With the default tolerance red 222 to 238 passes
// for kTileColour, which leaves room for JPEG loss; a tolerance of 0 asks for the exact colour.
bool Near(QRgb pixel, const QColor& colour, int tolerance = 8) {
    return std::abs(qRed(pixel) - colour.red()) <= tolerance &&
           std::abs(qGreen(pixel) - colour.green()) <= tolerance &&
           std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

class MapSourcesMenuTest : public ::testing::Test {
protected:
    // Opens the store first, then builds the panel, then the menu inside the panel's map menu, and
    // switches loading on last. The check is EXPECT because ASSERT returns from its function,
    // which a constructor does not allow.
    MapSourcesMenuTest() {
        EXPECT_TRUE(tiles.store.OpenStore());
        panel = std::make_unique<TMapPanel>(link, settings, tiles.Tiles(), timer);
        panel->OnStoreOpened(QString::fromStdString((::sky::test::SourceDir() / "img").string()));
        link.telemetry.home_lat = -40;
        link.telemetry.home_lon = 170;
        // These callbacks answer in place of the real dialogs, so no test waits for a user. They
        // read the members when called, so a test can set open_file or cache_dialog after the
        // fixture is built.
        TMapSourcesDialogs dialogs;
        dialogs.show_message = [this](const QString& text) { messages << text; };
        dialogs.confirm = [](const QString&) { return true; };
        dialogs.open_mbtiles = [this] { return open_file; };
        dialogs.save_mbtiles = [this] { return save_file; };
        // Takes the first offline area if there is one, otherwise leaves the area unset, and
        // records what was offered for a test to check.
        dialogs.ask_export = [this](const std::vector<OfflineArea>& areas,
                                    const std::vector<int>& zooms, int) {
            TExportChoice choice;
            if (!areas.empty()) choice.area = areas.front().id;
            export_areas = areas.size();
            export_zooms = zooms;
            return std::optional<TExportChoice>(choice);
        };
        // Calling an empty std::function throws, hence the check; with none set the answer is
        // false.
        dialogs.run_source_dialog = [this](TMapSourceDialog& d) {
            return source_dialog ? source_dialog(d) : false;
        };
        dialogs.run_cache_dialog = [this](TCacheDialog& d) {
            if (cache_dialog) cache_dialog(d);
        };
        menu = new TMapSourcesMenu(panel->map_menu(), tiles.store, *panel, panel.get(), dialogs,
                                   {1000ms, 1500ms});
        menu->OnStoreOpened();
        panel->findChild<QCheckBox*>("CheckBox3")->setChecked(true);  // Load map
    }

    // Stores a source whose template points at the test server and returns its id without
    // selecting it. If Add() gives back an error, EXPECT_TRUE records it and std::get then throws,
    // so no false id gets out.
    int64_t AddServedSource(const std::string& path, const std::string& attribution) {
        TileSource s;
        s.name = "Field server";
        s.url_template = "http://" + server.host() + path;
        s.attribution = attribution;
        auto added = menu->sources().Add(s);
        EXPECT_TRUE(std::holds_alternative<int64_t>(added));
        return std::get<int64_t>(added);
    }

    // Map timer ticks until done() or a generous guard.
    bool TickUntil(const std::function<bool()>& done) {
        // The steady clock keeps the guard right if the system time is changed. done() is asked
        // straight after a tick, so events from that tick may still be waiting when this returns
        // true.
        for (auto until = std::chrono::steady_clock::now() + 30s;
             std::chrono::steady_clock::now() < until;) {
            panel->MapTick();
            if (done()) return true;
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(2ms);
        }
        return done();
    }

    // Samples a 3 by 3 grid of points, which falls on nine different tiles when the tile edges lie
    // suitably: with edges at 100 and 356, x = 20, 250 and 490 are in three separate columns. The
    // lowest row, 470, stays above row 505, where the attribution is looked for.
    bool AllNineShown() {
        for (int x : {20, 250, 490}) {
            for (int y : {20, 250, 470}) {
                if (!Near(panel->picture().pixel(x, y), kTileColour)) return false;
            }
        }
        return true;
    }

    // The members the panel is built from are declared before it, so they are constructed earlier
    // and destroyed later than the panel.
    TLink link;
    ::sky::test::MemorySettings settings;
    test::MapTilesFixture tiles;
    QTimer timer;
    std::unique_ptr<TMapPanel> panel;
    TMapSourcesMenu* menu = nullptr;  // owned by the map menu
    sky::test::HttpServer server;
    QStringList messages;
    QString open_file, save_file;
    size_t export_areas = 0;
    std::vector<int> export_zooms;
    std::function<void(TCacheDialog&)> cache_dialog;
    std::function<bool(TMapSourceDialog&)> source_dialog;
};

TEST_F(MapSourcesMenuTest, AddMapSourceRefusesABadTemplateWithTheReasonThenShowsTheSource) {
    // Runs inside AddSourceClick(). Each refused TryAdd() stops at a different error, first the
    // missing {y}, then {s} without servers, and the same open dialog is corrected until it
    // succeeds.
    source_dialog = [this](TMapSourceDialog& d) {
        d.name->setText("Club server");
        d.url_template->setText("http://127.0.0.1/{z}/{x}.png");
        d.attribution->setText("© Club");
        EXPECT_FALSE(d.TryAdd());
        EXPECT_EQ(d.ErrorText(), "The URL template has no {y} (nor {q}).");
        d.url_template->setText("http://{s}.127.0.0.1/{z}/{x}/{y}.png");
        EXPECT_FALSE(d.TryAdd());
        EXPECT_EQ(d.ErrorText(), "The URL template uses {s} but no server letters are given.");
        d.servers->setText("ab");
        SaveShot(d, "mapsources-add-source-dialog.png");
        return d.TryAdd();
    };
    menu->AddSourceClick();
    const std::optional<TileSource> added = menu->sources().Find("Club server");
    ASSERT_TRUE(added.has_value());
    EXPECT_EQ(added->servers, "ab");
    EXPECT_EQ(menu->current_source(), added->id);
    EXPECT_EQ(panel->map_source().attribution, "© Club");
    // Listed in the submenu, checked.
    emit menu->source_menu()->aboutToShow();
    QStringList checked;
    for (QAction* a : menu->source_menu()->actions()) {
        if (a->isChecked()) checked << a->text();
    }
    EXPECT_EQ(checked, QStringList{"Club server"});
    // Acts on the current source. The confirm callback agrees at once, and with that source gone
    // the menu falls back to the built-in one.
    menu->RemoveSourceClick();
    EXPECT_FALSE(menu->sources().Find("Club server").has_value());
    EXPECT_EQ(menu->current_source(), kBuiltInSource);
}

TEST_F(MapSourcesMenuTest, AnXyzServerOnLoopbackIsShownWithItsAttribution) {
    const std::string png = TilePng();
    server.RouteMatching(
        [&png](const ::sky::test::HttpRequest& r) -> std::optional<::sky::test::HttpAnswer> {
            if (r.target.starts_with("/xyz/")) return ::sky::test::HttpAnswer::Ok(png);
            return std::nullopt;
        });
    const int64_t id = AddServedSource("/xyz/{z}/{x}/{y}.png", "© Field club");
    menu->SelectSource(id);
    // The choice is saved by the source's name, not by its id.
    EXPECT_EQ(tiles.store.LoadText(TMapSourcesMenu::kSourceSetting, ""), "Field server");
    ASSERT_TRUE(TickUntil([this] { return AllNineShown(); }));
    // One request for each tile: the repeated ticks of the wait asked for none twice.
    EXPECT_EQ(server.TotalRequests(), 9);
    // The attribution band in the lower right corner, light over the tiles.
    const QRgb corner = panel->picture().pixel(508, 505);
    // A bare tile adds up to 230 + 160 + 20 = 410, well short of 600, so only a lightened corner
    // passes.
    EXPECT_GT(qRed(corner) + qGreen(corner) + qBlue(corner), 3 * 200);
    EXPECT_TRUE(Near(panel->picture().pixel(20, 505), kTileColour));
    SaveShot(*panel, "mapsources-xyz-source.png");
    // Back to the built-in source: its own (empty) tables, no attribution.
    menu->SelectSource(kBuiltInSource);
    panel->RedrawMap();
    // Tolerance 0: without a tile the picture holds exactly kNoData, so nothing of the other
    // source is left at these points.
    EXPECT_TRUE(Near(panel->picture().pixel(20, 20), kNoData, 0));
    EXPECT_TRUE(Near(panel->picture().pixel(508, 505), kNoData, 0));
}

TEST_F(MapSourcesMenuTest, ASourceThatAnswersWithAPageIsReportedOnce) {
    server.RouteMatching(
        [](const ::sky::test::HttpRequest&) -> std::optional<::sky::test::HttpAnswer> {
            return ::sky::test::HttpAnswer::Ok(std::string("<html>Sign in to see the map</html>"));
        });
    menu->SelectSource(AddServedSource("/page/{z}/{x}/{y}.png", ""));
    // Waits for at least three bad answers, so that a report for each of them would show up as
    // extra messages.
    ASSERT_TRUE(
        TickUntil([this] { return server.TotalRequests() >= 3 && menu->downloader().Idle(); }));
    panel->MapTick();
    EXPECT_EQ(messages,
              QStringList{"Source Field server returned something that is not a map tile"});
    EXPECT_EQ(menu->sources().Usage().size(), 0u);
}

TEST_F(MapSourcesMenuTest, ImportedMbtilesShowWithoutNetworkAndExportReadsBack) {
    // The view's nine tiles at zoom 18, in a file of another station.
    const auto view = ViewTiles(panel->view().centre_pixel(), panel->view().zoom());
    std::vector<std::pair<TileAddress, std::vector<uint8_t>>> file_tiles;
    const std::string png = TilePng();
    for (const TViewTile& v : view)
        file_tiles.emplace_back(v.tile, std::vector<uint8_t>(png.begin(), png.end()));
    open_file = QString::fromStdString(tiles.files.File("field.mbtiles"));
    ASSERT_TRUE(sky::test::WriteMbtiles(
        open_file.toStdString(),
        {{"name", "Field photo"}, {"format", "png"}, {"attribution", "Survey 2026"}}, file_tiles));
    menu->ImportClick();
    // The import goes on after ImportClick() returns; its closing message is the sign that it has
    // finished.
    ASSERT_TRUE(TickUntil([this] { return !messages.isEmpty(); }));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], "9 tiles imported as the map source \"Field photo\".");
    panel->RedrawMap();
    EXPECT_TRUE(AllNineShown());
    EXPECT_EQ(server.TotalRequests(), 0);
    SaveShot(*panel, "mapsources-imported-offline.png");

    // The import is an offline area: exported as it was.
    save_file = QString::fromStdString(tiles.files.File("out.mbtiles"));
    // Unlike the import, the export is finished when the click returns, so its message is checked
    // without a tick.
    menu->ExportClick();
    EXPECT_EQ(export_areas, 1u);
    EXPECT_EQ(export_zooms, std::vector<int>{panel->view().zoom()});
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[1], "9 tiles exported to " + save_file + ".");
    EXPECT_EQ(sky::test::Sqlite3Program(save_file.toStdString(), "SELECT COUNT(*) FROM tiles"),
              "9\n");
    EXPECT_EQ(sky::test::Sqlite3Program(save_file.toStdString(),
                                        "SELECT value FROM metadata WHERE name = 'name'"),
              "Field photo\n");
}

// A file whose tiles never come: the window goes on (timers, and so the
// link's reading) and Stop ends the import at once, changing nothing.
TEST_F(MapSourcesMenuTest, AnImportRunsBesideTheWindowAndStopEndsIt) {
    open_file = QString::fromStdString(tiles.files.File("endless.mbtiles"));
    // The view counts up from 1 without a limit and keeps only n < 0, so a read searches on
    // without giving a row. CREATE VIEW just stores the query, which is why this call itself
    // returns at once.
    EXPECT_EQ(sky::test::Sqlite3Program(
                  open_file.toStdString(),
                  "CREATE TABLE metadata(name, value); CREATE VIEW tiles AS WITH RECURSIVE r(n) "
                  "AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT 1 AS zoom_level, 0 AS "
                  "tile_column, 0 AS tile_row, x'00' AS tile_data FROM r WHERE n < 0"),
              "");
    menu->ImportClick();
    ASSERT_TRUE(menu->importing());
    EXPECT_FALSE(panel->map_menu().findChild<QAction*>("ImportMBTiles")->isEnabled());
    bool ticked = false;
    // Fires only if events are still being handled, so ticked shows that the import does not hold
    // up this thread.
    QTimer::singleShot(20, [&] { ticked = true; });
    ASSERT_TRUE(TickUntil([&] { return ticked; }));
    EXPECT_TRUE(menu->importing());
    ASSERT_NE(menu->import_progress(), nullptr);
    // Its Stop button, as the user clicks it.
    QPushButton* stop = menu->import_progress()->findChild<QPushButton*>();
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop->text(), "Stop");
    stop->click();
    ASSERT_TRUE(TickUntil([this] { return !messages.isEmpty(); }));
    EXPECT_EQ(messages.join("|").toStdString(),
              ("The import of " + open_file + " was stopped; nothing was imported.").toStdString());
    EXPECT_FALSE(menu->importing());
    EXPECT_TRUE(panel->map_menu().findChild<QAction*>("ImportMBTiles")->isEnabled());
    EXPECT_TRUE(menu->sources().List().empty());
}

TEST(ExportDialog, StartsAtTheLevelsWithTilesAndSaysWhereTheyAre) {
    // Neighbouring levels are told as a range, 14 to 16, while a gap gives a list, 12, 17,
    // although from and to still span the gap. With no tiles the levels start at the 18 passed to
    // the dialog and end at 20.
    struct Case {
        std::vector<int> zooms;
        int from, to;
        QString note;
    } cases[] = {
        {{14, 15, 16}, 14, 16, "Tiles are cached here at zoom 14 to 16."},
        {{12, 17}, 12, 17, "Tiles are cached here at zoom 12, 17."},
        {{}, 18, 20, "No tiles of this map source are cached in the visible area."},
    };
    for (const Case& c : cases) {
        TExportDialog dialog({}, c.zooms, 18);
        EXPECT_EQ(dialog.from->value(), c.from);
        EXPECT_EQ(dialog.to->value(), c.to);
        EXPECT_EQ(dialog.note->text(), c.note);
        EXPECT_FALSE(dialog.area().has_value());
    }
    // An offline area chosen: the levels and note are not its own.
    TExportDialog dialog({OfflineArea{.id = 7, .name = "Field"}}, {}, 18);
    EXPECT_EQ(dialog.area(), std::optional<int64_t>(7));
    EXPECT_FALSE(dialog.from->isEnabled());
    // isHidden() rather than isVisible(): the dialog is never shown, so isVisible() would be false
    // for the note in either case.
    EXPECT_TRUE(dialog.note->isHidden());
}

TEST_F(MapSourcesMenuTest, CacheDialogShowsSourcesAndZoomsAndRemoves) {
    const int64_t id = AddServedSource("/xyz/{z}/{x}/{y}.png", "");
    const std::string png = TilePng();
    const std::vector<uint8_t> bytes(png.begin(), png.end());
    ASSERT_TRUE(menu->sources().StoreTile(id, {1, 1, 5}, bytes));
    ASSERT_TRUE(menu->sources().StoreTile(id, {2, 1, 6}, bytes));
    ASSERT_TRUE(tiles.cache.StoreTile(TileLayer::kSatellite, {1, 1, 5}, bytes));
    // Runs inside CacheClick(). A failed ASSERT here leaves only this lambda, not the test.
    cache_dialog = [&](TCacheDialog& d) {
        ASSERT_EQ(d.usage->topLevelItemCount(), 2);
        EXPECT_EQ(d.usage->topLevelItem(0)->text(0), "Built-in");
        QTreeWidgetItem* field = d.usage->topLevelItem(1);
        EXPECT_EQ(field->text(0), "Field server");
        EXPECT_EQ(field->text(1), "2");
        ASSERT_EQ(field->childCount(), 2);
        EXPECT_EQ(field->child(1)->text(0), "Zoom 6");
        SaveShot(d, "mapsources-cache-dialog.png");
        // With a zoom row selected only that level goes: the count drops from 2 to 1. The source
        // row is then looked up afresh, so the check does not rely on field surviving the removal.
        d.usage->setCurrentItem(field->child(1));
        d.RemoveTilesClick();
        EXPECT_EQ(d.usage->topLevelItem(1)->text(1), "1");
        // A top row stands for its whole source, and a source left with no tiles drops out of the
        // list.
        d.usage->setCurrentItem(d.usage->topLevelItem(0));
        d.RemoveTilesClick();
        EXPECT_EQ(d.usage->topLevelItemCount(), 1);
        d.limit_mb->setValue(64);
    };
    menu->CacheClick();
    EXPECT_EQ(menu->sources().FindTile(id, {2, 1, 6}), -1);
    EXPECT_GE(menu->sources().FindTile(id, {1, 1, 5}), 0);
    EXPECT_EQ(tiles.cache.FindTile(TileLayer::kSatellite, {1, 1, 5}), -1);
    // The default of 0 differs from 64, so this passes only if the dialog's limit reached the
    // store.
    EXPECT_EQ(tiles.store.LoadInt("Map_cache_limit_mb", 0), 64);
}

TEST_F(MapSourcesMenuTest, ARedrawMarksTheTilesItShows) {
    const auto view = ViewTiles(panel->view().centre_pixel(), panel->view().zoom());
    const std::string png = TilePng();
    const std::vector<uint8_t> bytes(png.begin(), png.end());
    for (const TViewTile& v : view) {
        std::vector<uint8_t> jpeg;
        QImage image(256, 256, QImage::Format_RGB32);
        image.fill(kTileColour);
        QByteArray encoded;
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG");
        ASSERT_TRUE(tiles.cache.StoreTile(TileLayer::kSatellite, v.tile,
                                          std::vector<uint8_t>(encoded.begin(), encoded.end())));
    }
    // An old tile elsewhere, never shown: the limit takes it first.
    ASSERT_TRUE(tiles.cache.StoreTile(TileLayer::kSatellite, {0, 0, 18}, bytes));
    // This redraw is what marks the view's tiles. The far tile was stored last, so the order of
    // storing alone would not single it out for removal.
    panel->RedrawMap();
    const int64_t total = menu->sources().TotalBytes();
    // One byte under the present total, so dropping a single tile is enough to meet the limit.
    menu->trimmer().Trim(total - 1);
    // Trimming may still be under way when Trim() returns, so the cache is looked at only once the
    // trimmer is idle.
    menu->trimmer().WaitIdle();
    EXPECT_EQ(tiles.cache.FindTile(TileLayer::kSatellite, {0, 0, 18}), -1);
    for (const TViewTile& v : view) {
        EXPECT_GE(tiles.cache.FindTile(TileLayer::kSatellite, v.tile), 0);
    }
}

}  // namespace
}  // namespace sky::console
