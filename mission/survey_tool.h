#pragma once
// "Survey area..." in the map menu: the corners are clicked on the map, the
// settings dialog opens beside it when they are ended with a right click,
// and the map previews the pattern (the area, the lines flown over it, the
// turns and connections) as the corners are dragged or a setting changes.
// Insert hands the pattern's goto lines to the mission list; nothing is
// placed that does not fit its 200 lines.

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <span>

#include "mission/map_area.h"
#include "mission/survey_dialog.h"
#include "mission/survey_drawing.h"
#include "mission/survey_pattern.h"

class QAction;
class QPainter;
class QWidget;

namespace sky::console {

class TMapPanel;

// What the tool asks of the mission window.
struct TSurveyHooks {
    // Lines free for a pattern placed this way.
    std::function<size_t(TSurveyPlacement)> room;
    // Puts the lines into the mission.
    std::function<EditResult(std::span<const TMissionItem>, TSurveyPlacement)> place;
    // The mission's selected line, 0-based.
    std::function<int()> selected_line;
    // The board's target speed in km/h, when it reported one.
    std::function<std::optional<double>()> cruise_speed_kmh;
};

class TSurveyTool : public QObject, public TMapMouseTool {
    Q_OBJECT
public:
    // Adds "Survey area..." at the top of the map menu; the dialog opens over
    // `window`, which owns the tool and the dialog. The window must create the
    // map first: its children go in the order they came, so the map (which
    // calls the tool) goes before the tool.
    TSurveyTool(TMapPanel& map, TSurveyHooks hooks, QWidget* window);

    QAction* action() const { return action_; }
    const TSurveyDrawing& drawing() const { return drawing_; }
    // Open while the corners are ended; null otherwise.
    TSurveyDialog* dialog() const { return dialog_.data(); }
    // The pattern of the corners and the dialog's settings; none while the
    // corners are refused (the dialog says why).
    const std::optional<TSurveyPattern>& preview() const { return preview_; }

    // The menu item: starts drawing, or cancels the survey under way.
    void SurveyAreaClick();
    // Insert: the pattern goes into the mission and the survey ends.
    void InsertClick();
    void Cancel();

    // TMapMouseTool, in map-area pixels.
    bool MapPress(int x, int y) override;
    bool MapMove(int x, int y) override;
    void MapRelease(int x, int y) override;
    bool MapRightClick(int x, int y) override;

    // The area, its corners and the preview, over the map.
    void DrawOverlay(QPainter& p) const;

private:
    void OpenDialog();
    void Recompute();
    void Redraw();

    TMapPanel& map_;
    TSurveyHooks hooks_;
    QWidget* window_;
    QAction* action_;
    TSurveyDrawing drawing_;
    QPointer<TSurveyDialog> dialog_;
    std::optional<TSurveyPattern> preview_;
};

}  // namespace sky::console
