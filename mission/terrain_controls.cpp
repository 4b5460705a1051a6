/*
 * Ties the folder of elevation tiles, the clearance limit and the mission's profile to one row of
 * buttons, a status label and a separate profile window. LoadSettings or a newly chosen folder
 * replaces folder_; neither rebuilds the profile, so Update has to follow. Update is the one place
 * that rebuilds profile_, and it hands the result to the label and the window. LowLegs answers
 * from that stored profile, while WriteQuestion runs Update first.
 */
#include "mission/terrain_controls.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "mission/mission_text.h"
#include "mission/named_widgets.h"
#include "platform/elided_label.h"

namespace sky::console {

TTerrainControls::TTerrainControls(SettingsAccess& settings, std::function<QString()> choose_folder,
                                   QWidget* parent)
    : QWidget(parent), settings_(settings), choose_folder_(std::move(choose_folder)) {
    ElevationData = NamedButton("Elevation data...", "ElevationData",
                                "Choose the folder of elevation tiles (.hgt, .hgt.zip)");
    ShowProfile = NamedButton("Elevation profile", "ShowProfile",
                              "Show the mission's height over the terrain");
    TerrainStatus = Named(new ElidedLabel, "TerrainStatus");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    row->addWidget(ElevationData);
    row->addWidget(ShowProfile);
    row->addStretch(1);
    column->addLayout(row);
    column->addWidget(TerrainStatus);
    // Parented here so it is deleted with the row, yet it is a window of its own and stays hidden
    // until ShowProfileClick.
    view_ = new TProfileView(this);
    connect(ElevationData, &QPushButton::clicked, this, &TTerrainControls::ElevationDataClick);
    connect(ShowProfile, &QPushButton::clicked, this, &TTerrainControls::ShowProfileClick);
}

TTerrainControls::~TTerrainControls() = default;

void TTerrainControls::OpenFolder(const std::string& path) {
    // No folder is a null pointer, which Update and WriteQuestion test; the old object goes with
    // the tiles it had loaded.
    folder_ = path.empty() ? nullptr : std::make_unique<TElevationFolder>(path);
}

void TTerrainControls::LoadSettings() {
    limit_m_ = settings_.LoadInt(terrain::kClearanceKey, terrain::kDefaultClearanceM);
    OpenFolder(settings_.LoadText(terrain::kFolderKey, ""));
}

void TTerrainControls::ElevationDataClick() {
    const QString chosen = choose_folder_();
    if (chosen.isEmpty()) return;
    settings_.SaveText(terrain::kFolderKey, chosen.toStdString());
    // A new folder object: tiles added since are looked for again.
    OpenFolder(chosen.toStdString());
    // Sent after folder_ is replaced, so a slot that calls Update at once reads the new tiles.
    emit FolderChanged();
}

void TTerrainControls::ShowProfileClick() {
    view_->show();
    view_->raise();
}

void TTerrainControls::Update(std::span<const TMissionItem> lines, TLatLon home,
                              bool home_from_board) {
    // note is for the window, which shows it in place of a missing profile; status is for the
    // label.
    QString note, status;
    if (!folder_) {
        profile_ = {};
        note = "Choose the folder of elevation tiles with \"Elevation data...\".";
    } else {
        profile_ = BuildTerrainProfile(lines, home, *folder_);
        if (!profile_.home_terrain_m) {
            note = status = "No elevation data at home.";
        } else if (profile_.samples.empty()) {
            note = "The mission goes nowhere.";
        } else if (!profile_.lowest) {
            status = "No elevation data along the path.";
        } else {
            status = QStringLiteral("Lowest clearance %1 m at line %2")
                         .arg(static_cast<qlonglong>(WholeMetres(profile_.lowest->clearance_m)))
                         .arg(profile_.lowest->line);
        }
        status = QString::fromStdString(FromHomeText(status.toStdString(), home_from_board));
        // Just the first refusal goes on the one-line label; TerrainWarningText lists them all.
        if (!profile_.tile_errors.empty()) {
            status += QStringLiteral(" Refused: %1")
                          .arg(QString::fromStdString(profile_.tile_errors.front()));
        }
    }
    TerrainStatus->setText(status.trimmed());
    view_->SetProfile(profile_, limit_m_, note);
}

std::vector<bool> TTerrainControls::LowLegs() const { return profile_.LowLegs(limit_m_); }

std::optional<QString> TTerrainControls::WriteQuestion(std::span<const TMissionItem> lines,
                                                       TLatLon home, bool home_from_board) {
    if (!folder_) return std::nullopt;
    // Rebuilt from the lines given here, so the question is about them and not about an earlier
    // state; the label and window change with it.
    Update(lines, home, home_from_board);
    const auto text = TerrainWarningText(profile_, limit_m_);
    if (!text) return std::nullopt;
    return QString::fromStdString(*text);
}

}  // namespace sky::console
