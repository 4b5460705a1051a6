/*
 * Paints a terrain profile and keeps the copy that the profile window repaints from.
 * DrawTerrainProfile finds the height range, folds the samples into one column per pixel, fills
 * the ground, lays the planned line over it, and last adds the frame, the scale labels and the
 * mark at the lowest clearance. SetProfile stores its three values and asks for a repaint;
 * paintEvent draws from them, so no terrain is read while painting.
 */
#include "mission/terrain_profile_view.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace sky::console {
namespace {

// The colours say what is drawn, as on the map: red is too low.
const QColor kTerrain(150, 120, 80);
const QColor kPlanned(30, 90, 220);
const QColor kLow(230, 0, 0);

}  // namespace

void DrawTerrainProfile(QPainter& p, const QRect& area, const TTerrainProfile& profile,
                        int32_t limit_m, const QString& note, const QPalette& palette) {
    p.fillRect(area, palette.color(QPalette::Base));
    p.setPen(palette.color(QPalette::Text));
    // A length of zero would also divide by zero in x_of and in the column index.
    if (profile.samples.empty() || profile.length_m <= 0) {
        p.drawText(area.adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, note);
        return;
    }
    const QFontMetrics metrics = p.fontMetrics();
    const int line_height = metrics.height();
    // Room is left for height labels at the left, the lowest-clearance label above and the
    // distance labels below.
    const QRect plot = area.adjusted(metrics.horizontalAdvance("00000 m") + 8, line_height + 4, -8,
                                     -line_height - 6);
    double low = profile.samples.front().planned_m, high = low;
    for (const TProfileSample& s : profile.samples) {
        low = std::min(low, s.planned_m);
        high = std::max(high, s.planned_m);
        if (s.terrain_m) {
            low = std::min(low, *s.terrain_m);
            high = std::max(high, *s.terrain_m);
        }
    }
    // y_of divides by the range, and the floor of 10 m keeps that above zero for a level flight
    // over level ground. Heights from 400 to 500 m give a scale from 390 to 510.
    const double margin = std::max(10.0, (high - low) * 0.08);
    low -= margin;
    high += margin;
    auto x_of = [&](double d) { return plot.left() + d / profile.length_m * plot.width(); };
    auto y_of = [&](double h) { return plot.bottom() - (h - low) / (high - low) * plot.height(); };

    // One column per pixel: thousands of samples would cost more to draw
    // than they show. A column keeps its highest ground and lowest plan.
    struct Column {
        std::optional<double> ground;
        double planned = 0;
        bool used = false;
    };
    // One more than the width, as both ends have a column: at 600 pixels a path of 3000 m puts its
    // middle in column 300 and its end in column 600.
    std::vector<Column> columns(static_cast<size_t>(std::max(1, plot.width() + 1)));
    for (const TProfileSample& s : profile.samples) {
        const auto i = static_cast<size_t>(std::clamp<double>(
            std::lround(s.distance_m / profile.length_m * plot.width()), 0, columns.size() - 1));
        Column& c = columns[i];
        c.planned = c.used ? std::min(c.planned, s.planned_m) : s.planned_m;
        c.used = true;
        if (s.terrain_m) c.ground = c.ground ? std::max(*c.ground, *s.terrain_m) : *s.terrain_m;
    }

    // Terrain: one filled shape per stretch with data.
    QPainterPath ground;
    bool open = false;
    double last_x = 0;
    // Drops the shape to the bottom edge and closes it; without this before a gap, the fill would
    // span ground that has no data.
    auto close = [&] {
        if (open) {
            ground.lineTo(last_x, plot.bottom());
            ground.closeSubpath();
        }
        open = false;
    };
    QPolygonF planned;
    for (size_t i = 0; i < columns.size(); ++i) {
        const Column& c = columns[i];
        // A column no sample fell into is passed over without closing the shape, so the lines run
        // straight across when samples are sparser than pixels.
        if (!c.used) continue;
        const double x = plot.left() + static_cast<double>(i);
        planned << QPointF(x, y_of(c.planned));
        if (!c.ground) {
            close();
            continue;
        }
        if (!open) ground.moveTo(x, plot.bottom());
        ground.lineTo(x, y_of(*c.ground));
        open = true;
        last_x = x;
    }
    // The last stretch may have no gap after it to close it.
    close();
    p.fillPath(ground, kTerrain);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kPlanned, 2));
    p.drawPolyline(planned);

    p.setPen(palette.color(QPalette::Text));
    p.drawRect(plot);
    // Scale labels round to the nearest metre, whereas clearances go through WholeMetres and round
    // down.
    const auto metres = [](double m) { return QString::number(std::lround(m)) + " m"; };
    p.drawText(QRect(area.left(), plot.top() - line_height / 2, plot.left() - 4, line_height),
               Qt::AlignRight | Qt::AlignVCenter, metres(high));
    p.drawText(QRect(area.left(), plot.bottom() - line_height / 2, plot.left() - 4, line_height),
               Qt::AlignRight | Qt::AlignVCenter, metres(low));
    p.drawText(QRect(plot.left(), plot.bottom() + 3, plot.width(), line_height),
               Qt::AlignRight | Qt::AlignTop, metres(profile.length_m));
    p.drawText(QRect(plot.left(), plot.bottom() + 3, plot.width(), line_height),
               Qt::AlignLeft | Qt::AlignTop, "0");

    if (profile.lowest) {
        const TLowestClearance& at = *profile.lowest;
        const bool too_low = UnderLimit(at.clearance_m, limit_m);
        const double x = x_of(at.distance_m);
        // lowest takes its distance from a stored sample, so the search finds one. The ground
        // height comes back as plan minus clearance.
        const auto sample =
            std::find_if(profile.samples.begin(), profile.samples.end(),
                         [&](const TProfileSample& s) { return s.distance_m >= at.distance_m; });
        const double planned_y = y_of(sample->planned_m);
        const double ground_y = y_of(sample->planned_m - at.clearance_m);
        p.setPen(QPen(too_low ? kLow : palette.color(QPalette::Text), 2));
        p.drawLine(QPointF(x, planned_y), QPointF(x, ground_y));
        p.drawEllipse(QPointF(x, ground_y), 4, 4);
        const QString label = QStringLiteral("Line %1: %2 m")
                                  .arg(at.line)
                                  .arg(static_cast<qlonglong>(WholeMetres(at.clearance_m)));
        const int width = metrics.horizontalAdvance(label) + 4;
        // Keeps the label inside the area when the mark is near either end.
        const double left =
            std::clamp(x - width / 2.0, double(area.left()), double(area.right() - width));
        p.drawText(QRectF(left, area.top() + 2, width, line_height), Qt::AlignCenter, label);
    }
}

// Qt::Window makes it a top-level window even with a parent.
TProfileView::TProfileView(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle("Elevation profile");
    setObjectName("ElevationProfile");
    setMinimumSize(320, 160);
    resize(640, 260);
}

void TProfileView::SetProfile(TTerrainProfile profile, int32_t limit_m, QString note) {
    profile_ = std::move(profile);
    limit_m_ = limit_m;
    note_ = std::move(note);
    update();
}

void TProfileView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    DrawTerrainProfile(p, rect(), profile_, limit_m_, note_, palette());
}

}  // namespace sky::console
