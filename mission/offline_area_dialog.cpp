/*
 * Lets the user choose an area and a deepest zoom and shows what downloading them would take. The
 * tile plan comes from a function the caller passes in, so the dialog itself knows nothing of the
 * map or the cache. Changes to the controls lead to Replan, which stores the plan, shows its text
 * and switches the Download button, so the plan read after accepting belongs to the choice on
 * screen.
 */
#include "mission/offline_area_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/screen_fit.h"

namespace sky::console {

TOfflineAreaDialog::TOfflineAreaDialog(int zoom, bool has_path, Planner planner, QWidget* parent)
    : QDialog(parent), planner_(std::move(planner)) {
    setWindowTitle("Download area for offline use");
    visible_area_ = new QRadioButton("Visible area (the 3 x 3 tiles around the centre)");
    visible_area_->setObjectName("offline_visible_area");
    mission_path_ = new QRadioButton("Mission path, with one tile around it");
    mission_path_->setObjectName("offline_mission_path");
    mission_path_->setEnabled(has_path);
    visible_area_->setChecked(true);
    deepest_zoom_ = new QSpinBox;
    deepest_zoom_->setObjectName("offline_deepest_zoom");
    // The range ends at the map's deepest zoom even when more extra levels would be allowed; a map
    // already there leaves a single level to choose.
    const int deepest = std::min(zoom + offline::kMaxExtraLevels, map::kMaxZoom);
    deepest_zoom_->setRange(zoom, deepest);
    deepest_zoom_->setValue(std::min(zoom + 2, deepest));
    count_ = new QLabel;
    count_->setObjectName("offline_count");
    count_->setWordWrap(true);
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons_->button(QDialogButtonBox::Ok)->setText("Download");

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(visible_area_);
    layout->addWidget(mission_path_);
    auto* zooms = new QFormLayout;
    zooms->addRow(QString("From zoom %1 down to zoom:").arg(zoom), deepest_zoom_);
    layout->addLayout(zooms);
    layout->addWidget(count_);
    layout->addWidget(buttons_);

    // Radio buttons with the same parent exclude each other, so this one toggles on a switch in
    // either direction. Connecting the second as well would plan twice per switch.
    connect(visible_area_, &QRadioButton::toggled, this, [this] { Replan(); });
    connect(deepest_zoom_, &QSpinBox::valueChanged, this, [this] { Replan(); });
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The initial values were set before the signals were connected, so the first plan has to be
    // asked for here.
    Replan();
}

void TOfflineAreaDialog::SetArea(TOfflineArea area) {
    (area == TOfflineArea::kView ? visible_area_ : mission_path_)->setChecked(true);
}

// The spin box pulls a zoom outside its range to the nearer end.
void TOfflineAreaDialog::SetDeepest(int zoom) { deepest_zoom_->setValue(zoom); }

TOfflineArea TOfflineAreaDialog::area() const {
    return mission_path_->isChecked() ? TOfflineArea::kPath : TOfflineArea::kView;
}

int TOfflineAreaDialog::deepest() const { return deepest_zoom_->value(); }

QString TOfflineAreaDialog::CountText() const { return count_->text(); }

bool TOfflineAreaDialog::CanDownload() const {
    return buttons_->button(QDialogButtonBox::Ok)->isEnabled();
}

void TOfflineAreaDialog::Replan() {
    plan_ = planner_(area(), deepest());
    count_->setText(QString::fromStdString(AreaPlanText(plan_)));
    // Skipped for the first plan, which is made in the constructor before the window is shown.
    if (isVisible()) GrowWindowToContents(this);  // a refusal is longer than a count
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(!plan_.Refused() && !plan_.tiles.empty());
}

}  // namespace sky::console
