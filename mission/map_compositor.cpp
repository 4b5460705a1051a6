#include "mission/map_compositor.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <latch>
#include <utility>

#include "store/tile_image.h"
#include "store/tile_source.h"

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

// Decodes a tile of the layer into image, reusing its memory when the
// picture has the same size and format. False when the bytes are no picture
// of that kind or claim another size than a tile's: those are never decoded.
bool DecodeInto(QImage& image, const std::vector<uint8_t>& bytes, TileLayer layer,
                bool any_format = false) {
    // An added source's tiles are PNG or JPEG: decoded as what they are.
    if (any_format && MapTileFormat(bytes) == TileFormat::kPng) layer = TileLayer::kOverlay;
    if (!HasTileSize(layer, bytes)) return false;
    const char* format = layer == TileLayer::kSatellite ? "JPEG" : "PNG";
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    // Far more than a tile takes in any format: a header the check above
    // read differently from the decoder still cannot take the memory.
    reader.setAllocationLimit(4);
    return reader.read(&image) && !image.isNull();
}

// The overlay with its alpha premultiplied, as the painter blends it, in
// the memory premultiplied already holds where it can. Palette pictures,
// the usual overlay, are expanded here; other formats go through Qt.
void Premultiply(const QImage& file, QImage& premultiplied) {
    if (file.format() != QImage::Format_Indexed8) {
        premultiplied = file.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        return;
    }
    if (premultiplied.size() != file.size() ||
        premultiplied.format() != QImage::Format_ARGB32_Premultiplied) {
        premultiplied = QImage(file.size(), QImage::Format_ARGB32_Premultiplied);
    }
    std::array<QRgb, 256> palette{};  // indices beyond the colour table are transparent
    const QList<QRgb> table = file.colorTable();
    for (qsizetype i = 0; i < table.size() && i < 256; ++i) palette[i] = qPremultiply(table[i]);
    const int width = file.width(), height = file.height();
    const qsizetype in_stride = file.bytesPerLine(), out_stride = premultiplied.bytesPerLine();
    const uchar* in = file.constBits();
    uchar* out = premultiplied.bits();
    for (int y = 0; y < height; ++y, in += in_stride, out += out_stride) {
        auto* pixels = reinterpret_cast<QRgb*>(out);
        for (int x = 0; x < width; ++x) pixels[x] = palette[in[x]];
    }
}

// Runs job(0) .. job(count - 1) on the calling thread and the pool's threads
// side by side; returns when every job is done.
template <typename Job>
void RunSideBySide(QThreadPool& pool, int count, const Job& job) {
    std::atomic<int> next{0};
    const auto take_jobs = [&] {
        for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1)) job(i);
    };
    const int helpers = std::clamp(count - 1, 0, pool.maxThreadCount());
    std::latch helpers_done(helpers);
    for (int k = 0; k < helpers; ++k) {
        pool.start([&] {
            take_jobs();
            helpers_done.count_down();
        });
    }
    take_jobs();
    helpers_done.wait();
}

}  // namespace

TMapCompositor::TMapCompositor(TileCache& cache, TViewSlots& view_slots)
    : cache_(cache), slots_(view_slots), no_data_(NoDataTile()) {
    // The window thread takes jobs too.
    decoders_.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
}

void TMapCompositor::ComposeView(QImage& canvas, TPixel centre, int zoom,
                                 const TileRequest& request) {
    const std::array<TViewTile, kViewSlots> tiles = ViewTiles(centre, zoom);
    slots_.EnterView(tiles[kViewSlots / 2].tile);
    // Missing tiles are asked for once the lookups are done, so a download
    // never starts inside the read transaction.
    std::vector<std::pair<TileLayer, TileAddress>> missing;
    std::vector<SlotWork> work;
    {
        TileCache::ReadBatch batch(cache_);
        for (const TViewTile& v : tiles) {
            slots_.CheckTile(v.slot, v.tile);
            SlotWork w{v.slot, BeginLayer(v, TileLayer::kSatellite, missing),
                       BeginLayer(v, TileLayer::kOverlay, missing)};
            if (w.satellite.state != slot_state::kLoaded ||
                w.overlay.state != slot_state::kLoaded) {
                work.push_back(std::move(w));
            }
        }
    }
    // Each slot's pictures are touched by one job only.
    RunSideBySide(decoders_, static_cast<int>(work.size()),
                  [this, &work](int i) { UpdatePictures(work[i]); });
    QPainter p(&canvas);
    p.setRenderHint(QPainter::SmoothPixmapTransform, canvas.devicePixelRatio() != 1.0);
    p.fillRect(0, 0, map::kViewSize, map::kViewSize, Qt::black);
    for (const TViewTile& v : tiles) p.drawImage(v.at.x, v.at.y, pictures_[v.slot].composite);
    p.end();
    for (const auto& [layer, t] : missing) request(layer, t);
}

void TMapCompositor::SetSource(int64_t source, MapSources* tiles) {
    source_ = tiles != nullptr ? source : kBuiltInSource;
    source_tiles_ = tiles;
    loaded_.clear();
}

TMapCompositor::LayerWork TMapCompositor::BeginLayer(
    const TViewTile& v, TileLayer layer, std::vector<std::pair<TileLayer, TileAddress>>& missing) {
    LayerWork w{slots_.BeginLayer(v.slot, layer, v.tile), {}};
    const bool added = source_ != kBuiltInSource;
    if (added && layer == TileLayer::kOverlay) {
        // An added source has no overlay: the layer is loaded, and empty.
        if (w.state != slot_state::kLoaded) {
            slots_.LayerLoaded(v.slot, layer);
            w.state = slot_state::kReload;
        }
        return w;
    }
    if (w.state == slot_state::kMissing) {
        missing.emplace_back(layer, v.tile);
    } else if (w.state == slot_state::kReload) {
        const int64_t row =
            added ? source_tiles_->FindTile(source_, v.tile) : cache_.FindTile(layer, v.tile);
        if (row >= 0) {
            w.bytes = added ? source_tiles_->ReadTile(row) : cache_.ReadTile(layer, row);
            if (layer == TileLayer::kSatellite) loaded_.push_back(v.tile);
            // Cached bytes that are no picture show as missing but are not
            // fetched again; "Reload view" replaces them.
            slots_.LayerLoaded(v.slot, layer);
        } else {
            // Asked for by the redraw that finds it missing, not a tick later.
            missing.emplace_back(layer, v.tile);
        }
    }
    return w;
}

void TMapCompositor::UpdatePictures(const SlotWork& w) {
    SlotPictures& pictures = pictures_[w.slot];
    bool satellite_changed = false;
    if (w.satellite.state == slot_state::kReload) {
        // A composite that is the satellite picture itself lets go of it, so
        // the new tile is decoded into that memory rather than a copy.
        if (pictures.composite.cacheKey() == pictures.satellite.cacheKey()) {
            pictures.composite = QImage();
        }
        pictures.no_data = !DecodeInto(pictures.satellite, w.satellite.bytes, TileLayer::kSatellite,
                                       source_ != kBuiltInSource);
        satellite_changed = true;
    } else if (w.satellite.state == slot_state::kMissing && !pictures.no_data) {
        pictures.no_data = true;
        satellite_changed = true;
    }
    if (w.overlay.state == slot_state::kReload) {
        if (DecodeInto(pictures.overlay_file, w.overlay.bytes, TileLayer::kOverlay)) {
            Premultiply(pictures.overlay_file, pictures.overlay);
        } else {
            pictures.overlay = QImage();
        }
    } else if (w.overlay.state == slot_state::kMissing) {
        pictures.overlay = QImage();
    } else if (!satellite_changed) {
        return;  // a loaded overlay is drawn again only over a new satellite picture
    }
    Compose(pictures);
}

void TMapCompositor::Compose(SlotPictures& pictures) const {
    const QImage& ground = pictures.no_data ? no_data_ : pictures.satellite;
    if (pictures.overlay.isNull()) {
        pictures.composite = ground;
        return;
    }
    // Into the composite's own memory when it has its own; otherwise a new
    // picture (the composite was the satellite or "No data" tile itself).
    QImage& composite = pictures.composite;
    if (!composite.isDetached() || composite.format() != QImage::Format_RGB32 ||
        composite.size() != ground.size()) {
        composite = QImage(ground.size(), QImage::Format_RGB32);
    }
    QPainter p(&composite);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, ground);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.drawImage(0, 0, pictures.overlay);
}

}  // namespace sky::console
