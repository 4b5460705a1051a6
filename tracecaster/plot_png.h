#pragma once
// Plots as images: drawn offscreen at a chosen size and saved as PNG through
// a temporary file renamed into place, for the window's "Save plot as PNG…"
// and the command line's --plot.

#include <QImage>
#include <QSize>
#include <filesystem>
#include <span>
#include <string>

#include "tracecaster/cli_options.h"
#include "tracecaster/flight_values.h"
#include "tracecaster/plot_render.h"

namespace sky::trace {

QImage RenderPlot(std::span<const PlotSeries> series, const PlotView& view, QSize size);

// False with the reason when the file cannot be written; nothing is replaced then.
bool SavePng(const QImage& image, const std::filesystem::path& path, std::string& error);

// The command line's plot: the chosen columns over the whole flight.
bool WriteCliPlot(const CliOptions& options, const FlightValues& flight, std::string& error);

}  // namespace sky::trace
