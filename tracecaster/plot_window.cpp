/*
 * An interactive plot: a checkable column list beside a canvas that zooms, pans and reads values
 * under the mouse. Ticking a column rebuilds the series from the flight and hands them to the
 * canvas, which redraws through the same DrawPlot that the PNG export uses. Zooming, panning and
 * the double-click reset go through SetView, where the limits on the time span are kept. Cursor
 * readings travel back by the CursorMoved signal to the status label.
 */
#include "tracecaster/plot_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "platform/save_dialog.h"
#include "tracecaster/log_columns.h"
#include "tracecaster/plot_png.h"

namespace sky::trace {
namespace {

constexpr double kMinSpan = 0.5;    // seconds: the closest zoom, five records
constexpr double kWheelStep = 0.8;  // one wheel notch in
constexpr double kZoomLimitMargin = 0.05;

}  // namespace

PlotCanvas::PlotCanvas(QWidget* parent) : QWidget(parent) {
    // Without tracking, move events arrive only while a button is held, and the cursor could not
    // follow a hovering mouse.
    setMouseTracking(true);
    setMinimumSize(480, 240);
    setCursor(Qt::CrossCursor);
}

void PlotCanvas::SetFlight(size_t records) {
    // Also clears the cursor, as WholeFlight returns none.
    whole_ = view_ = WholeFlight(records);
    update();
}

void PlotCanvas::SetSeries(std::vector<PlotSeries> series) {
    // A new choice of columns keeps the time span shown.
    series_ = std::move(series);
    update();
}

void PlotCanvas::SetView(const PlotView& view) {
    // The span is limited first because the start's limits depend on it. For a 100-second flight
    // the span may reach 105 seconds, and the start then lies between -5.25 and 0.25.
    // WholeFlight's one-second minimum keeps the upper limit above kMinSpan, which std::clamp
    // requires.
    const double span = std::clamp(view.end - view.start, kMinSpan,
                                   (whole_.end - whole_.start) * (1 + kZoomLimitMargin));
    const double start = std::clamp(view.start, whole_.start - span * kZoomLimitMargin,
                                    whole_.end + span * kZoomLimitMargin - span);
    view_ = {start, start + span, view.cursor};
    update();
}

QRect PlotCanvas::Area() const { return PlotArea(rect(), series_.size()); }

void PlotCanvas::Zoom(double factor, double x) {
    // The time under the mouse stays where it is unless SetView's limits intervene: with t = 40
    // and a view of 20 to 100, a factor of 0.8 gives 24 to 88.
    const double t = TimeAt(Area(), view_, x);
    SetView({t - (t - view_.start) * factor, t + (view_.end - t) * factor, view_.cursor});
}

void PlotCanvas::Pan(double pixels) {
    // Positive pixels move the view to later times. The width is raised to at least 1 so that a
    // tiny canvas causes no division by zero.
    const double shift = pixels * (view_.end - view_.start) / std::max(1, Area().width());
    SetView({view_.start + shift, view_.end + shift, view_.cursor});
}

void PlotCanvas::SetCursorAt(double x) {
    const QRect area = Area();
    // Outside the plot area the last cursor and its readings stay as they were.
    if (series_.empty() || x < area.left() || x > area.right()) return;
    view_.cursor = TimeAt(area, view_, x);
    emit CursorMoved(CursorLines(series_, *view_.cursor));
    update();
}

void PlotCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    DrawPlot(painter, rect(), series_, view_);
}

void PlotCanvas::wheelEvent(QWheelEvent* event) {
    // Qt reports 120 units for an ordinary wheel notch; finer devices give fractions, which the
    // power handles smoothly. Two notches in scale the span by 0.64, one notch out by 1.25.
    const double notches = event->angleDelta().y() / 120.0;
    Zoom(std::pow(kWheelStep, notches), event->position().x());
    event->accept();
}

void PlotCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) drag_x_ = event->position().x();
}

void PlotCanvas::mouseMoveEvent(QMouseEvent* event) {
    const double x = event->position().x();
    if (drag_x_ && (event->buttons() & Qt::LeftButton)) {
        Pan(*drag_x_ - x);  // the curve follows the mouse
        // Moving the reference point makes each event pan by its own distance alone; otherwise the
        // shifts would pile up.
        drag_x_ = x;
    }
    // Placed after the pan so that the time is read from the view now shown.
    SetCursorAt(x);
}

void PlotCanvas::mouseReleaseEvent(QMouseEvent*) { drag_x_.reset(); }

void PlotCanvas::mouseDoubleClickEvent(QMouseEvent*) {
    SetView({whole_.start, whole_.end, view_.cursor});
}

QString PlotWindow::ChoosePngFile(QWidget* parent) {
    return ChooseSavePath(parent, "Save plot as PNG", "PNG image (*.png)", "png");
}

PlotWindow::PlotWindow(FlightValues flight, const QString& title, QWidget* parent,
                       SaveChooser choose_save)
    : QWidget(parent, Qt::Window),
      flight_(std::move(flight)),
      choose_save_(std::move(choose_save)) {
    setWindowTitle("Plot - " + title);
    ColumnList = new QTreeWidget(this);
    ColumnList->setObjectName("ColumnList");
    ColumnList->setHeaderHidden(true);
    QTreeWidgetItem* group = nullptr;
    for (const Column& c : Columns()) {
        // A heading is added whenever the group name changes, so the columns of one group must be
        // adjacent in Columns() to share a heading.
        if (group == nullptr || group->text(0) != c.group_name) {
            group = new QTreeWidgetItem(ColumnList, {QString::fromUtf8(c.group_name)});
            group->setFlags(Qt::ItemIsEnabled);
        }
        auto* item = new QTreeWidgetItem(
            group, {QString::fromUtf8(c.name.data(), static_cast<int>(c.name.size()))});
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
        // An item's position here equals its column's index in Columns(); ShowColumn and
        // ColumnsChanged rely on that.
        items_.push_back(item);
    }
    ColumnList->expandAll();
    Canvas = new PlotCanvas(this);
    Canvas->setObjectName("Canvas");
    Canvas->SetFlight(flight_.records.size());
    SaveButton = new QPushButton("Save plot as PNG\u2026", this);
    SaveButton->setObjectName("SaveButton");
    Status = new QLabel(this);
    Status->setObjectName("Status");

    auto* splitter = new QSplitter(this);
    splitter->addWidget(ColumnList);
    splitter->addWidget(Canvas);
    splitter->setStretchFactor(1, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Status, 1);
    bottom->addWidget(SaveButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addLayout(bottom);
    resize(1100, 600);

    // Connected after the list is filled, so setting the initial check states does not trigger
    // rebuilds.
    connect(ColumnList, &QTreeWidget::itemChanged, this, [this] { ColumnsChanged(); });
    connect(SaveButton, &QPushButton::clicked, this, &PlotWindow::SavePlot);
    connect(Canvas, &PlotCanvas::CursorMoved, this,
            [this](const QStringList& readings) { Status->setText(readings.join("   ")); });
}

void PlotWindow::ShowColumn(std::string_view name, bool shown) {
    // An unknown name is ignored. A changed tick reaches the canvas through itemChanged, just as a
    // click does.
    if (const std::optional<size_t> column = FindColumn(name)) {
        items_[*column]->setCheckState(0, shown ? Qt::Checked : Qt::Unchecked);
    }
}

void PlotWindow::ColumnsChanged() {
    std::vector<size_t> columns;
    for (size_t c = 0; c < items_.size(); ++c) {
        // Series follow list order, not the order of ticking, so unticking a column shifts the
        // colours of those after it.
        if (items_[c]->checkState(0) == Qt::Checked) columns.push_back(c);
    }
    auto values = ColumnSeries(flight_.records, columns);
    std::vector<PlotSeries> series;
    for (size_t k = 0; k < columns.size(); ++k)
        series.push_back({columns[k], std::move(values[k])});
    Canvas->SetSeries(std::move(series));
}

void PlotWindow::SavePlot() {
    const QString path = choose_save_(this);
    // An empty path means no file was chosen, and the status text is left alone.
    if (path.isEmpty()) return;
    std::string error;
    // Using the canvas's own view and size reproduces what is on screen, including the cursor box
    // if there is one.
    const QImage image = RenderPlot(Canvas->series(), Canvas->view(), Canvas->size());
    Status->setText(SavePng(image, path.toStdString(), error) ? "Saved " + path
                                                              : QString::fromStdString(error));
}

}  // namespace sky::trace
