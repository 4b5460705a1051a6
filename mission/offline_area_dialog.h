#pragma once
// "Download area for offline use": which area (the visible 3 x 3 view or the
// mission path) and down to which zoom level, with the tile count of that
// choice shown as it changes. OK stays disabled while there is nothing to
// download or the count is over the limit; the label then says why.

#include <QDialog>
#include <functional>

#include "mission/offline_plan.h"

class QDialogButtonBox;
class QLabel;
class QRadioButton;
class QSpinBox;

namespace sky::console {

enum class TOfflineArea { kView, kPath };

class TOfflineAreaDialog : public QDialog {
    Q_OBJECT
public:
    using Planner = std::function<TAreaPlan(TOfflineArea area, int deepest)>;

    // zoom: the map's current zoom; has_path: the mission has points.
    TOfflineAreaDialog(int zoom, bool has_path, Planner planner, QWidget* parent = nullptr);

    void SetArea(TOfflineArea area);
    void SetDeepest(int zoom);
    TOfflineArea area() const;
    int deepest() const;
    const TAreaPlan& plan() const { return plan_; }
    QString CountText() const;
    bool CanDownload() const;

private:
    void Replan();

    Planner planner_;
    TAreaPlan plan_;
    QRadioButton* visible_area_;
    QRadioButton* mission_path_;
    QSpinBox* deepest_zoom_;
    QLabel* count_;
    QDialogButtonBox* buttons_;
};

}  // namespace sky::console
