#pragma once
// The terrain row of the mission window: "Elevation data..." chooses the
// folder of elevation tiles (a setting), "Elevation profile" shows the
// profile window, and a status line gives the lowest clearance. It keeps the
// profile of the mission as last rebuilt, for the map's red legs and the
// question before a write. Without a folder it changes nothing.

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "mission/terrain_profile.h"
#include "mission/terrain_profile_view.h"
#include "store/settings_access.h"

class QLabel;
class QPushButton;

namespace sky::console {

class TTerrainControls : public QWidget {
    Q_OBJECT
public:
    // choose_folder: the folder picked by the user, empty when cancelled.
    TTerrainControls(SettingsAccess& settings, std::function<QString()> choose_folder,
                     QWidget* parent = nullptr);
    ~TTerrainControls() override;

    // After the store opened: the folder and the clearance limit.
    void LoadSettings();
    // The mission or home changed; home_from_board: the home is the board's,
    // not the map's saved one (the status says which).
    void Update(std::span<const TMissionItem> lines, TLatLon home, bool home_from_board);
    // Per leg of the map's path (and the way home last, when flown): under the limit.
    std::vector<bool> LowLegs() const;
    // The question before a write, or nullopt when there is none to ask.
    std::optional<QString> WriteQuestion(std::span<const TMissionItem> lines, TLatLon home,
                                         bool home_from_board);

    bool has_folder() const { return folder_ != nullptr; }
    int32_t limit_m() const { return limit_m_; }
    TProfileView& view() { return *view_; }

    // Handlers, named after their controls.
    void ElevationDataClick();
    void ShowProfileClick();

signals:
    // A new folder was chosen: the mission's profile is to be made again.
    void FolderChanged();

private:
    void OpenFolder(const std::string& path);

    SettingsAccess& settings_;
    std::function<QString()> choose_folder_;
    std::unique_ptr<TElevationFolder> folder_;
    int32_t limit_m_ = terrain::kDefaultClearanceM;
    TTerrainProfile profile_;

    QPushButton *ElevationData, *ShowProfile;
    QLabel* TerrainStatus;
    TProfileView* view_;
};

}  // namespace sky::console
