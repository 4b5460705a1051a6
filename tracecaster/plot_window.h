#pragma once
// "Plot": the log's columns against time. The columns are picked from a list
// grouped like the "Data Filter" boxes; the chosen ones share the time axis,
// each with its own value axis. The wheel zooms around the mouse, dragging
// pans, the cursor follows the mouse and reads every shown value, and a
// double click shows the whole flight again.

#include <QWidget>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "tracecaster/flight_values.h"
#include "tracecaster/plot_render.h"

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace sky::trace {

class PlotCanvas : public QWidget {
    Q_OBJECT
public:
    explicit PlotCanvas(QWidget* parent = nullptr);

    // The flight's length: the time axis spans it before any column is chosen.
    void SetFlight(size_t records);
    void SetSeries(std::vector<PlotSeries> series);
    const std::vector<PlotSeries>& series() const { return series_; }
    const PlotView& view() const { return view_; }
    void SetView(const PlotView& view);
    // Zooms by `factor` (below 1 zooms in) keeping the time at pixel x in place.
    void Zoom(double factor, double x);
    // Moves the view by `pixels` of the plot area (positive: later times).
    void Pan(double pixels);
    QRect Area() const;

signals:
    void CursorMoved(const QStringList& readings);

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void SetCursorAt(double x);

    std::vector<PlotSeries> series_;
    PlotView view_;
    PlotView whole_;
    std::optional<double> drag_x_;  // where the last drag step ended
};

class PlotWindow : public QWidget {
    Q_OBJECT
public:
    // Asks where to save the picture; an empty text when cancelled.
    using SaveChooser = std::function<QString(QWidget* parent)>;

    static QString ChoosePngFile(QWidget* parent);

    PlotWindow(FlightValues flight, const QString& title, QWidget* parent = nullptr,
               SaveChooser choose_save = &PlotWindow::ChoosePngFile);

    QTreeWidget* ColumnList;
    PlotCanvas* Canvas;
    QPushButton* SaveButton;
    QLabel* Status;  // the cursor's readings, or how saving went

    // Ticks the column of that name in the list, as a click does.
    void ShowColumn(std::string_view name, bool shown);
    void SavePlot();

private:
    void ColumnsChanged();

    FlightValues flight_;
    SaveChooser choose_save_;
    std::vector<QTreeWidgetItem*> items_;  // one per column of Columns()
};

}  // namespace sky::trace
