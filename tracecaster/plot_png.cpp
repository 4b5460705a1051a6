/*
 * Renders plots into an offscreen image with the shared DrawPlot and saves them as PNG, reporting
 * a failed save through the error string.
 */
#include "tracecaster/plot_png.h"

#include <QPainter>

#include "platform/png_file.h"

namespace sky::trace {

QImage RenderPlot(std::span<const PlotSeries> series, const PlotView& view, QSize size) {
    // A new QImage has uninitialised pixels; DrawPlot's white fill covers them even when it
    // returns early.
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    DrawPlot(painter, image.rect(), series, view);
    return image;
}

bool SavePng(const QImage& image, const std::filesystem::path& path, std::string& error) {
    return SavePngFile(image, path.string(), &error);
}

bool WriteCliPlot(const CliOptions& options, const FlightValues& flight, std::string& error) {
    std::vector<PlotSeries> series;
    auto values = ColumnSeries(flight.records, options.plot_columns);
    // Values and plot_columns are matched by position, so both must keep the same order.
    for (size_t k = 0; k < values.size(); ++k) {
        series.push_back({options.plot_columns[k], std::move(values[k])});
    }
    const QImage image = RenderPlot(series, WholeFlight(flight.records.size()),
                                    QSize(options.width, options.height));
    return SavePng(image, options.png, error);
}

}  // namespace sky::trace
