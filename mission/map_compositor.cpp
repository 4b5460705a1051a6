#include "mission/map_compositor.h"

#include <QPainter>
#include <utility>
#include <vector>

namespace sky::console {
namespace {

QImage NoDataTile() {
    QImage tile(kTileSize, kTileSize, QImage::Format_RGB32);
    tile.fill(QColor(0, 0, 255));
    QPainter p(&tile);
    QFont font;
    font.setPixelSize(13);
    p.setFont(font);
    p.setPen(Qt::white);
    // Written with its top-left corner at (100, 128).
    p.drawText(QRect(100, 128, kTileSize - 100, kTileSize - 128), Qt::AlignLeft | Qt::AlignTop,
               QStringLiteral("No data"));
    return tile;
}

QImage Decode(const std::vector<uint8_t>& bytes, TileLayer layer) {
    const bool jpeg = layer == TileLayer::kSatellite;
    QImage image =
        QImage::fromData(bytes.data(), static_cast<int>(bytes.size()), jpeg ? "JPEG" : "PNG");
    if (image.isNull()) return image;
    // Opaque satellite pictures draw as plain copies; overlays keep their alpha.
    return image.convertToFormat(jpeg ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
}

QImage OverlaidOn(const QImage& satellite, const QImage& overlay) {
    QImage composite = satellite.copy();
    QPainter p(&composite);
    p.drawImage(0, 0, overlay);
    return composite;
}

}  // namespace

TMapCompositor::TMapCompositor(TileCache& cache, TViewSlots& view_slots)
    : cache_(cache), slots_(view_slots), no_data_(NoDataTile()) {}

void TMapCompositor::ComposeView(QImage& canvas, TPixel centre, int zoom,
                                 const TileRequest& request) {
    QPainter p(&canvas);
    p.fillRect(0, 0, map::kViewSize, map::kViewSize, Qt::black);
    const std::array<TViewTile, kViewSlots> tiles = ViewTiles(centre, zoom);
    slots_.EnterView(tiles[kViewSlots / 2].tile);
    // Missing tiles are asked for once the lookups are done, so a download
    // never starts inside the read transaction.
    std::vector<std::pair<TileLayer, TileAddress>> missing;
    const TileRequest note = [&missing](TileLayer layer, TileAddress t) {
        missing.emplace_back(layer, t);
    };
    {
        TileCache::ReadBatch batch(cache_);
        for (const TViewTile& v : tiles) {
            slots_.CheckTile(v.slot, v.tile);
            ComposeSatellite(v, note);
            ComposeOverlay(v, note);
            p.drawImage(v.at.x, v.at.y, pictures_[v.slot].composite);
        }
    }
    for (const auto& [layer, t] : missing) request(layer, t);
}

void TMapCompositor::ComposeSatellite(const TViewTile& v, const TileRequest& request) {
    SlotPictures& pictures = pictures_[v.slot];
    switch (slots_.BeginLayer(v.slot, TileLayer::kSatellite, v.tile)) {
        case slot_state::kReload: {
            CachedTile loaded = LoadTile(TileLayer::kSatellite, v.tile);
            pictures.satellite = loaded.image.isNull() ? no_data_ : std::move(loaded.image);
            pictures.satellite_changed = true;
            // A cached tile that is not a picture shows as missing but is not
            // fetched again; "Reload view" replaces it.
            if (loaded.cached) slots_.LayerLoaded(v.slot, TileLayer::kSatellite);
            return;
        }
        case slot_state::kMissing:
            if (pictures.satellite.cacheKey() != no_data_.cacheKey()) {
                pictures.satellite = no_data_;
                pictures.satellite_changed = true;
            }
            request(TileLayer::kSatellite, v.tile);
            return;
        default:
            return;
    }
}

void TMapCompositor::ComposeOverlay(const TViewTile& v, const TileRequest& request) {
    SlotPictures& pictures = pictures_[v.slot];
    switch (slots_.BeginLayer(v.slot, TileLayer::kOverlay, v.tile)) {
        case slot_state::kReload: {
            CachedTile loaded = LoadTile(TileLayer::kOverlay, v.tile);
            pictures.overlay = std::move(loaded.image);
            if (loaded.cached) slots_.LayerLoaded(v.slot, TileLayer::kOverlay);
            break;
        }
        case slot_state::kMissing:
            pictures.overlay = QImage();
            request(TileLayer::kOverlay, v.tile);
            break;
        default:
            // A loaded overlay is drawn again only over a new satellite picture.
            if (!pictures.satellite_changed) return;
            break;
    }
    pictures.composite = pictures.overlay.isNull()
                             ? pictures.satellite
                             : OverlaidOn(pictures.satellite, pictures.overlay);
    pictures.satellite_changed = false;
}

TMapCompositor::CachedTile TMapCompositor::LoadTile(TileLayer layer, TileAddress t) {
    const int64_t row = cache_.FindTile(layer, t);
    if (row < 0) return {};
    return {true, Decode(cache_.ReadTile(layer, row), layer)};
}

}  // namespace sky::console
