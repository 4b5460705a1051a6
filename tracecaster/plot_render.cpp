/*
 * Draws a plot in layers: white background, time axis with its grid, then a value axis and a
 * clipped curve per series, and last the cursor box. For each series the visible records become
 * points whose x is already in pixels while y is still a data value; the range found on the way
 * fixes the axis ticks, and only then is y converted to pixels. XAt and TimeAt are the shared
 * mapping between seconds and pixels. Records are taken to be a tenth of a second apart
 * throughout.
 */
#include "tracecaster/plot_render.h"

#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

#include "flightlog/log_format.h"
#include "tracecaster/axis_ticks.h"
#include "tracecaster/log_columns.h"
#include "tracecaster/min_max.h"

namespace sky::trace {
namespace {

constexpr int kAxisWidth = 64;
constexpr int kTimeAxisHeight = 28;
constexpr int kMargin = 10;
constexpr int kNameHeight = 16;  // the series' name above its axis
constexpr int kValueTicks = 5;
constexpr int kTimeLabelGap = 16;  // pixels between neighbouring time labels

// The records in [start, end] seconds, one more on each side so the curve
// reaches the edges.
std::span<const double> Visible(const PlotSeries& s, const PlotView& view, size_t& first) {
    const auto n = static_cast<double>(s.values.size());
    // A view from 2.05 to 3 seconds gives records 19 up to but not including 32. Both ends are
    // clamped to the series, and the end to at least the start, so a view outside the data yields
    // an empty span rather than a negative length.
    const double from = std::clamp(std::floor(view.start * 10) - 1, 0.0, n);
    const double to = std::clamp(std::ceil(view.end * 10) + 2, from, n);
    first = static_cast<size_t>(from);
    return std::span(s.values).subspan(first, static_cast<size_t>(to - from));
}

// The points to draw: every record when there are few, otherwise a min and
// a max per pixel column, in time order.
QPolygonF CurvePoints(const PlotSeries& s, const PlotView& view, const QRect& area,
                      ValueRange& range) {
    size_t first = 0;
    const std::span<const double> shown = Visible(s, view, first);
    auto x_of = [&](double seconds) { return XAt(area, view, seconds); };
    // Starts inverted, so a series without finite values in view leaves the range empty for Padded
    // to replace.
    range = {INFINITY, -INFINITY};
    QPolygonF points;
    // Decimation yields up to two points per pixel column, so it saves nothing below that: on an
    // area 800 pixels wide, up to 1600 records are drawn one by one.
    if (shown.size() <= static_cast<size_t>(area.width()) * 2) {
        points.reserve(static_cast<qsizetype>(shown.size()));
        for (size_t i = 0; i < shown.size(); ++i) {
            const double v = shown[i];
            // A non-finite value adds no point, so the line joins its neighbours straight across
            // the hole.
            if (!std::isfinite(v)) continue;
            range = {std::min(range.min, v), std::max(range.max, v)};
            points.append({x_of(RecordTime(static_cast<int32_t>(first + i))), v});
        }
        return points;
    }
    const std::vector<ValueRange> columns = DecimateMinMax(shown, area.width());
    const double first_x = x_of(RecordTime(static_cast<int32_t>(first)));
    const double last_x = x_of(RecordTime(static_cast<int32_t>(first + shown.size() - 1)));
    // The columns are spread between the first and last record taken, not between the area's
    // edges, because those records can lie just outside the view.
    const double step = (last_x - first_x) / static_cast<double>(columns.size());
    points.reserve(static_cast<qsizetype>(columns.size() * 2));
    for (size_t p = 0; p < columns.size(); ++p) {
        const ValueRange& c = columns[p];
        if (c.empty()) continue;
        range = {std::min(range.min, c.min), std::max(range.max, c.max)};
        // The half step puts the pair in the middle of its column; sharing one x, the two points
        // draw as a vertical stroke from min to max.
        const double x = first_x + step * (static_cast<double>(p) + 0.5);
        points.append({x, c.min});
        points.append({x, c.max});
    }
    return points;
}

// A range with room around it; a flat series gets one unit either side.
ValueRange Padded(ValueRange r) {
    // Without any finite value an axis from -1 to 1 is still drawn.
    if (r.empty()) return {-1, 1};
    // The flatness test scales with the value, so rounding noise on large numbers counts as flat;
    // a constant 12 gets 11 to 13. Otherwise 5% is added at each end, turning 0 to 100 into -5 to
    // 105.
    if (r.max - r.min < 1e-9 * std::max(1.0, std::abs(r.max))) return {r.min - 1, r.max + 1};
    const double pad = (r.max - r.min) * 0.05;
    return {r.min - pad, r.max + pad};
}

// Five significant digits keep labels short: 1234567 becomes 1.2346e+06.
QString ValueLabel(double v) { return QString::number(v, 'g', 5); }

void DrawTimeAxis(QPainter& p, const QRect& area, const PlotView& view) {
    p.setPen(Qt::black);
    p.drawLine(area.bottomLeft(), area.bottomRight());
    auto label = [&view](double seconds, double step) {
        return QString::fromStdString(TimeTickLabel(seconds, step, view.end));
    };
    // Room for the longest label the span can have, with a gap between labels.
    const int label_width =
        p.fontMetrics().horizontalAdvance(label(std::max(0.0, view.end), 0.1)) + kTimeLabelGap;
    const TimeTicks ticks = RoundTimeTicks(view.start, view.end, area.width(), label_width);
    for (int k = 0; k < ticks.count; ++k) {
        const double seconds = ticks.at(k);
        const int x = static_cast<int>(std::lround(XAt(area, view, seconds)));
        // The grid goes down before the curves, which therefore stay visible on top of it.
        p.setPen(QColor(225, 225, 225));
        p.drawLine(x, area.top(), x, area.bottom());
        p.setPen(Qt::black);
        const QRect text(x - label_width / 2, area.bottom() + 4, label_width, kTimeAxisHeight - 4);
        p.drawText(text, Qt::AlignHCenter | Qt::AlignTop, label(seconds, ticks.step));
    }
}

void DrawValueAxis(QPainter& p, const QRect& area, int x, const AxisTicks& ticks,
                   const QColor& colour, std::string_view name) {
    p.setPen(colour);
    p.drawLine(x, area.top(), x, area.bottom());
    // The bound is inclusive because n intervals have n + 1 ticks, the last one at the top end.
    for (int k = 0; k <= ticks.intervals; ++k) {
        // Multiplying before dividing spreads the rounding: a height of 100 with 3 intervals gives
        // offsets 0, 33, 66 and 100, so the last tick meets the top.
        const int y = area.bottom() - area.height() * k / ticks.intervals;
        p.drawLine(x - 3, y, x, y);
        const QRect text(x - kAxisWidth + 2, y - 8, kAxisWidth - 7, 16);
        p.drawText(text, Qt::AlignRight | Qt::AlignVCenter, ValueLabel(ticks.at(k)));
    }
    p.drawText(QRect(x - kAxisWidth + 2, area.top() - kNameHeight - 8, kAxisWidth - 4, kNameHeight),
               Qt::AlignRight | Qt::AlignBottom, QString::fromUtf8(name.data(), name.size()));
}

// The time and every shown value at the cursor, in a box at its side.
void DrawCursor(QPainter& p, const QRect& area, std::span<const PlotSeries> series,
                const PlotView& view) {
    // The cursor must be set; DrawPlot checks that before calling.
    const int x = static_cast<int>(XAt(area, view, *view.cursor));
    p.setPen(QPen(Qt::darkGray, 1, Qt::DashLine));
    p.drawLine(x, area.top(), x, area.bottom());
    const QStringList lines = CursorLines(series, *view.cursor);
    const QFontMetrics metrics = p.fontMetrics();
    int width = 0;
    for (const QString& l : lines) width = std::max(width, metrics.horizontalAdvance(l));
    const int line_height = metrics.height();
    QRect box(x + 6, area.top() + 6, width + 10, line_height * lines.size() + 6);
    // Near the right edge the box flips to the left of the cursor line so that it is not cut off.
    if (box.right() > area.right()) box.moveRight(x - 6);
    p.fillRect(box, QColor(255, 255, 255, 230));
    p.setPen(Qt::black);
    p.drawRect(box);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        p.setPen(i == 0 ? QColor(Qt::black) : SeriesColour(static_cast<size_t>(i - 1)));
        p.drawText(box.left() + 5, box.top() + 3 + line_height * (i + 1) - metrics.descent(),
                   lines[i]);
    }
}

}  // namespace

// Reads the record nearest to the given time: 12.34 seconds rounds to record 123, whose last digit
// supplies the tenths. A time before the start or past a series' end shows "-"; the sign is tested
// before the cast to size_t, which would turn a negative record into a huge index.
QStringList CursorLines(std::span<const PlotSeries> series, double seconds) {
    const long long record = std::llround(seconds * 10);
    QStringList lines{QString::fromStdString(LogTimeText(record)) + "." +
                      QString::number(std::max(0LL, record) % 10)};
    for (const PlotSeries& s : series) {
        const std::string_view name = Columns()[s.column].name;
        const bool inside = record >= 0 && static_cast<size_t>(record) < s.values.size();
        lines << QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) + " = " +
                     (inside ? ValueLabel(s.values[static_cast<size_t>(record)]) : "-");
    }
    return lines;
}

// The inverse of XAt. With the area's left edge at 74, a width of 800 and a view of 0 to 10
// seconds, pixel 474 is 5 seconds. The area's width must not be zero.
double TimeAt(const QRect& area, const PlotView& view, double x) {
    return view.start + (x - area.left()) * (view.end - view.start) / area.width();
}

// The view must have a nonzero span; DrawPlot rejects others before drawing.
double XAt(const QRect& area, const PlotView& view, double seconds) {
    return area.left() + (seconds - view.start) * area.width() / (view.end - view.start);
}

// The last record's time is the end, with zero records treated like one so that records - 1 cannot
// wrap. The one-second minimum keeps the span usable as a divisor.
PlotView WholeFlight(size_t records) {
    return {0, std::max(1.0, RecordTime(static_cast<int32_t>(records > 0 ? records - 1 : 0))),
            std::nullopt};
}

// Room for one axis is kept even without series. In bounds of 1000 by 600, two series take 2 * 64
// + 10 = 138 pixels on the left and 38 on the right, leaving a width of 824; 28 above and 38 below
// leave a height of 534.
QRect PlotArea(const QRect& bounds, size_t series_count) {
    const int axes = kAxisWidth * static_cast<int>(std::max<size_t>(series_count, 1));
    // The right margin leaves room for half of the last time label.
    return bounds.adjusted(axes + kMargin, kNameHeight + 12, -kMargin * 3 - 8,
                           -kTimeAxisHeight - kMargin);
}

// The eight colours repeat, so the ninth series looks like the first.
QColor SeriesColour(size_t n) {
    static const QColor kColours[] = {
        QColor(31, 119, 180),  QColor(214, 39, 40), QColor(44, 160, 44),   QColor(255, 127, 14),
        QColor(148, 103, 189), QColor(140, 86, 75), QColor(227, 119, 194), QColor(23, 190, 207)};
    return kColours[n % std::size(kColours)];
}

void DrawPlot(QPainter& p, const QRect& bounds, std::span<const PlotSeries> series,
              const PlotView& view) {
    p.fillRect(bounds, Qt::white);
    const QRect area = PlotArea(bounds, series.size());
    // Too small an area or an unusable span leaves just the white background. The negated
    // comparison also catches NaN, which a plain end <= start would let through.
    if (area.width() < 2 || area.height() < 2 || !(view.end > view.start)) return;
    DrawTimeAxis(p, area, view);
    for (size_t n = 0; n < series.size(); ++n) {
        ValueRange range{};
        QPolygonF points = CurvePoints(series[n], view, area, range);
        range = Padded(range);
        const AxisTicks ticks = NiceTicks(range.min, range.max, kValueTicks);
        // Values to pixels: the axis runs from the lowest tick to the highest.
        const double y_scale = area.height() / (ticks.last() - ticks.first);
        for (QPointF& point : points) {
            // Pixel rows count downwards, hence the subtraction: with ticks from 0 to 100 and a
            // height of 500, the value 25 lands 125 pixels above the bottom.
            point.setY(area.bottom() - (point.y() - ticks.first) * y_scale);
        }
        const QColor colour = SeriesColour(n);
        // Each further axis stands 64 pixels more to the left, filling the strip PlotArea set
        // aside.
        DrawValueAxis(p, area, area.left() - kMargin - kAxisWidth * static_cast<int>(n), ticks,
                      colour, Columns()[series[n].column].name);
        // The extra records at the edges would draw over the axes without the clip; restoring
        // removes it before the next series' axis is drawn.
        p.save();
        p.setClipRect(area);
        p.setPen(QPen(colour, 1));
        p.drawPolyline(points);
        p.restore();
    }
    if (view.cursor) DrawCursor(p, area, series, view);
}

}  // namespace sky::trace
