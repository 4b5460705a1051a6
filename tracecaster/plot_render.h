#pragma once
// Draws log plots with QPainter: several series on one time axis, each with
// a value axis of its own in its colour, from min/max decimated values so a
// redraw costs a few points per pixel column however long the flight. The
// window and the command line's PNG use the same drawing.

#include <QColor>
#include <QRect>
#include <QStringList>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "base/large_array.h"

class QPainter;

namespace sky::trace {

// One plotted column: its index in Columns() and its value at every record.
struct PlotSeries {
    size_t column;
    LargeArray<double> values;
};

// The time span shown, in seconds, and where the cursor reads the values.
struct PlotView {
    double start = 0;
    double end = 1;
    std::optional<double> cursor;
};

// A flight of `records` records from start to end, or one second when it is
// shorter.
PlotView WholeFlight(size_t records);

// Where the curves go inside `bounds`: room is left for a value axis per
// series on the left and the time axis below.
QRect PlotArea(const QRect& bounds, size_t series_count);

// The colour of the n-th series.
QColor SeriesColour(size_t n);

// What the cursor reads at `seconds`: the time, then "name = value" for
// every series ("-" past its end).
QStringList CursorLines(std::span<const PlotSeries> series, double seconds);

// The time at pixel column `x` of the plot area `area`, and back.
double TimeAt(const QRect& area, const PlotView& view, double x);
double XAt(const QRect& area, const PlotView& view, double seconds);

void DrawPlot(QPainter& painter, const QRect& bounds, std::span<const PlotSeries> series,
              const PlotView& view);

}  // namespace sky::trace
