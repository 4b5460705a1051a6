/*
 * Lets the user draw a survey area on the map, shows the resulting flight lines as a live preview
 * and hands them to the mission. Mouse events go to the drawing, which holds the corners; a right
 * click ends it and opens the options dialog. From then on a corner or option change runs
 * Recompute, which builds the pattern anew, reports to the dialog and redraws. Accepting the
 * dialog places the lines through the hooks, and Cancel is the one way back to the idle state,
 * also after a successful insert.
 */
#include "mission/survey_tool.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include "mission/map_panel.h"

namespace sky::console {
namespace {

constexpr const char* kStartText = "Survey area\u2026";
constexpr const char* kCancelText = "Cancel survey area";

QPointF At(const TMapView& view, TLatLon p) {
    const TPixel px = SurveyViewPoint(view, p);
    return {static_cast<qreal>(px.x), static_cast<qreal>(px.y)};
}

}  // namespace

TSurveyTool::TSurveyTool(TMapPanel& map, TSurveyHooks hooks, QWidget* window)
    : QObject(window), map_(map), hooks_(std::move(hooks)), window_(window) {
    QMenu& menu = map_.map_menu();
    action_ = new QAction(kStartText, this);
    action_->setObjectName("SurveyArea");
    // Read before the insertion, while it is still the menu's old top entry. In an empty menu it
    // is null, which makes insertAction append, and no separator is needed.
    QAction* first = menu.actions().isEmpty() ? nullptr : menu.actions().first();
    menu.insertAction(first, action_);
    if (first != nullptr) menu.insertSeparator(first);
    connect(action_, &QAction::triggered, this, &TSurveyTool::SurveyAreaClick);
    map_.SetMouseTool(this);
    // The lambda holds a bare pointer to this tool, so the map must not call it once the tool is
    // destroyed.
    map_.SetOverlay([this](QPainter& p) { DrawOverlay(p); });
}

// One menu entry both starts and cancels, so its text has to change together with the drawing
// state.
void TSurveyTool::SurveyAreaClick() {
    if (drawing_.Active()) {
        Cancel();
        return;
    }
    drawing_.Start();
    action_->setText(kCancelText);
    Redraw();
}

void TSurveyTool::Cancel() {
    drawing_.Cancel();
    preview_.reset();
    action_->setText(kStartText);
    if (dialog_) {
        TSurveyDialog* dialog = dialog_.data();
        // Cleared before hiding, so that code run by the hide finds no dialog. Deletion is
        // deferred because Cancel can run inside the dialog's own accepted or rejected signal.
        dialog_.clear();
        dialog->hide();
        dialog->deleteLater();
    }
    Redraw();
}

bool TSurveyTool::MapPress(int x, int y) { return drawing_.Press(map_.view(), x, y); }

bool TSurveyTool::MapMove(int x, int y) {
    if (!drawing_.Move(map_.view(), x, y)) return false;
    Recompute();
    return true;
}

void TSurveyTool::MapRelease(int x, int y) {
    if (drawing_.Release(map_.view(), x, y)) Recompute();
}

bool TSurveyTool::MapRightClick(int, int) {
    if (drawing_.stage() != TSurveyDrawing::Stage::kDrawing) return false;
    if (drawing_.End()) {
        OpenDialog();
    } else {
        Cancel();  // fewer than 3 corners: nothing to survey
    }
    return true;
}

void TSurveyTool::OpenDialog() {
    dialog_ = new TSurveyDialog(window_);
    // The dialog must outlive its closing: InsertClick still reads the options after acceptance
    // and may show it again. Cancel deletes it instead.
    dialog_->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog_->SetKnownSpeed(hooks_.cruise_speed_kmh ? hooks_.cruise_speed_kmh() : std::nullopt);
    dialog_->SetSelectedLine(hooks_.selected_line ? hooks_.selected_line() : 0);
    connect(dialog_, &TSurveyDialog::Changed, this, &TSurveyTool::Recompute);
    connect(dialog_, &QDialog::accepted, this, &TSurveyTool::InsertClick);
    connect(dialog_, &QDialog::rejected, this, &TSurveyTool::Cancel);
    // Run before show, so the dialog opens with its result already filled in.
    Recompute();
    // Over the mission list, leaving the map and its preview in sight.
    dialog_->move(window_->mapToGlobal(QPoint(0, 0)));
    dialog_->show();
}

void TSurveyTool::Recompute() {
    // Until the right click opens a dialog there are no options to build from, so only the outline
    // is redrawn.
    if (!dialog_) {
        Redraw();
        return;
    }
    const TSurveyOptions options = dialog_->Options();
    auto made = MakeSurvey(drawing_.corners(), options);
    if (auto* error = std::get_if<std::string>(&made)) {
        // Dropping the old pattern keeps outdated lines off the map and makes InsertClick return
        // early.
        preview_.reset();
        dialog_->ShowResult("", QString::fromStdString(*error), std::nullopt, false);
    } else {
        preview_ = std::get<TSurveyPattern>(std::move(made));
        const TSurveyPlacement placement = dialog_->Placement();
        // Without a room hook 0 lines count as free, so a pattern that needs even one does not
        // fit.
        const size_t room = hooks_.room ? hooks_.room(placement) : 0;
        const TSurveyFit fit = FitSurvey(drawing_.corners(), options, *preview_, room);
        dialog_->ShowResult(
            QString::fromStdString(SurveySummaryText(*preview_, dialog_->SpeedKmh())),
            QString::fromStdString(SurveyFitText(fit)), fit.wider_spacing_m, fit.fits());
    }
    Redraw();
}

void TSurveyTool::InsertClick() {
    if (!preview_ || !dialog_ || !hooks_.place) return;
    // The pattern holds only positions; the altitude joins them here.
    const auto lines = SurveyMissionLines(*preview_, dialog_->Options().altitude_m);
    // The dialog kept Insert disabled unless this fits; the list checks again.
    if (hooks_.place(lines, dialog_->Placement()) != EditResult::Done) {
        Recompute();
        // Accepting has already hidden the dialog, so a refused insert brings it back with the
        // drawing kept and the fit worked out again.
        dialog_->show();
        return;
    }
    Cancel();
}

// At once rather than at the next tick, so that a dragged corner follows the
// mouse; never inside a redraw, deletion or compaction already running.
void TSurveyTool::Redraw() {
    // A request made while the map is busy is dropped, not queued; the new state appears with
    // whatever redraw follows.
    if (!map_.map_busy()) map_.RedrawMap();
}

void TSurveyTool::DrawOverlay(QPainter& p) const {
    if (!drawing_.Active()) return;
    const TMapView& view = map_.view();
    const QPalette palette = map_.palette();
    const QColor area = palette.color(QPalette::Highlight);
    const QColor lines = palette.color(QPalette::HighlightedText);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (preview_ && preview_->points.size() >= 2) {
        for (size_t i = 0; i + 1 < preview_->points.size(); ++i) {
            // Leg i joins points i and i + 1, so 4 points give 3 legs. Turns and connections are
            // both dashed.
            const bool flown = preview_->legs[i] == TSurveyLeg::kSurvey;
            p.setPen(QPen(lines, flown ? 1.5 : 1, flown ? Qt::SolidLine : Qt::DashLine));
            p.drawLine(At(view, preview_->points[i]), At(view, preview_->points[i + 1]));
        }
    }
    const auto& corners = drawing_.corners();
    QPolygonF outline;
    for (const TLatLon& c : corners) outline << At(view, c);
    p.setPen(QPen(area, 2));
    // The outline is closed only in the editing stage; before that the last corner is not yet
    // joined to the first.
    if (drawing_.stage() == TSurveyDrawing::Stage::kEditing) {
        p.drawPolygon(outline);
    } else {
        p.drawPolyline(outline);
    }
    // Set after the outline is drawn, so that it fills the corner squares and not the area, which
    // would cover the preview.
    p.setBrush(area);
    p.setPen(QPen(lines, 1));
    // Centred on the corner: one at (100, 60) gets a square from (96, 56) to (104, 64).
    for (const QPointF& c : outline) p.drawRect(QRectF(c.x() - 4, c.y() - 4, 8, 8));
    if (drawing_.stage() == TSurveyDrawing::Stage::kDrawing) {
        const QString hint =
            QString(
                "Survey area: click the corners (%1 of 3 to 50), drag a corner to move it, "
                "right click to end")
                .arg(corners.size());
        // Room for two lines of wrapped text: at a font height of 16 the box is 40 high, and 36
        // remain inside the padding.
        const QRectF box(4, 4, map::kViewSize - 8, p.fontMetrics().height() * 2 + 8);
        p.setPen(Qt::NoPen);
        QColor back = palette.color(QPalette::Window);
        back.setAlpha(210);
        p.setBrush(back);
        p.drawRect(box);
        p.setPen(palette.color(QPalette::WindowText));
        p.drawText(box.adjusted(4, 2, -4, -2), Qt::TextWordWrap | Qt::AlignVCenter, hint);
    }
    p.restore();
}

}  // namespace sky::console
