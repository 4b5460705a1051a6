#pragma once
// The survey area's settings: line spacing, direction (along the longest
// edge or degrees from north), altitude above home, turn margin, start
// corner, the cruise speed for the time estimate (the general
// configuration's target speed when the board reported it, else typed), and
// where the lines go in the mission. It stays open beside the map, which
// previews the pattern; the summary and the fit in the 200 mission lines
// follow every change, and Insert stays disabled while the pattern does not
// fit, with a wider spacing offered.

#include <QDialog>
#include <optional>

#include "mission/survey_pattern.h"

class QComboBox;
class QDialogButtonBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace sky {
class ElidedLabel;
}

namespace sky::console {

class TSurveyDialog : public QDialog {
    Q_OBJECT
public:
    explicit TSurveyDialog(QWidget* parent = nullptr);

    TSurveyOptions Options() const;
    TSurveyPlacement Placement() const;
    // The known speed, else the typed one (km/h).
    double SpeedKmh() const;

    void SetSpacing(double metres);
    void SetAngle(std::optional<double> degrees);
    void SetPlacement(TSurveyPlacement placement);
    // The general configuration's target speed, or nullopt when not known.
    void SetKnownSpeed(std::optional<double> kmh);
    // The mission's selected line (0-based), named on the insert choice.
    void SetSelectedLine(int line);
    // The preview's outcome: the summary, the fit (or why there is no
    // pattern), a wider spacing to offer, and whether Insert may be pressed.
    void ShowResult(const QString& summary, const QString& fit, std::optional<double> offered,
                    bool can_insert);

    QString SummaryText() const;
    QString FitText() const;
    bool CanInsert() const;
    // Takes the offered spacing.
    void UseOfferedSpacing();

signals:
    void Changed();

private:
    QDoubleSpinBox* spacing_;
    QComboBox* direction_;
    QDoubleSpinBox* angle_;
    QSpinBox* altitude_;
    QDoubleSpinBox* margin_;
    QComboBox* start_;
    QSpinBox* speed_;
    QLabel* speed_source_;
    QRadioButton* insert_;
    QRadioButton* replace_;
    ElidedLabel* summary_;
    QLabel* fit_;
    QPushButton* use_spacing_;
    QDialogButtonBox* buttons_;
    std::optional<double> known_speed_;
    std::optional<double> offered_;
};

}  // namespace sky::console
