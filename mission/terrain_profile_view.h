#pragma once
// The "Elevation profile" window of the mission window: distance along the
// path across, the terrain filled below, the planned height as a line, and
// the lowest clearance marked with its line number.

#include <QString>
#include <QWidget>

#include "mission/terrain_profile.h"

class QPainter;
class QPalette;

namespace sky::console {

// Draws the profile in area; note is shown instead when there is no profile.
void DrawTerrainProfile(QPainter& p, const QRect& area, const TTerrainProfile& profile,
                        int32_t limit_m, const QString& note, const QPalette& palette);

class TProfileView : public QWidget {
public:
    explicit TProfileView(QWidget* parent = nullptr);

    // A new profile, or none with a note saying why (empty samples).
    void SetProfile(TTerrainProfile profile, int32_t limit_m, QString note);
    const TTerrainProfile& profile() const { return profile_; }
    const QString& note() const { return note_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TTerrainProfile profile_;
    int32_t limit_m_ = terrain::kDefaultClearanceM;
    QString note_;
};

}  // namespace sky::console
