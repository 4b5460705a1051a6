/*
 * Builds the form for a survey pattern and turns its widgets into option values; it computes no
 * pattern itself. User edits emit Changed, on which a listener can read Options, Placement and
 * SpeedKmh and hand the outcome back through ShowResult. That call sets the texts, the offered
 * spacing and whether the Insert button may be pressed. Taking the offer edits the spacing box, so
 * it goes round the same path again.
 */
#include "mission/survey_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "base/number_format.h"
#include "mission/named_widgets.h"
#include "platform/elided_label.h"

namespace sky::console {
namespace {

constexpr double kTypedSpeedKmh = 36;  // until the board reports its target speed

QDoubleSpinBox* Metres(double low, double high, double value, const char* name) {
    auto* box = Named(new QDoubleSpinBox, name);
    // Range and decimals come before the value, because Qt fits a value to the limits in force
    // when it is set: under the default maximum of 99.99, a spacing of 150 would be cut short.
    box->setRange(low, high);
    box->setDecimals(1);
    box->setValue(value);
    box->setSuffix(" m");
    return box;
}

}  // namespace

TSurveyDialog::TSurveyDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Survey area");
    // The form opens with the option struct's own defaults, so these are kept in one place.
    const TSurveyOptions defaults;
    spacing_ =
        Metres(survey::kMinSpacingM, survey::kMaxSpacingM, defaults.spacing_m, "survey_spacing");
    direction_ = Named(new QComboBox, "survey_direction");
    // The order matters: index 1 means a typed angle, both in the handler below and in Options.
    direction_->addItems({"Along the longest edge", "Degrees from north"});
    angle_ = Named(new QDoubleSpinBox, "survey_angle");
    // A line flown at 180 degrees lies as one at 0 does, so with one decimal 179.9 completes the
    // choice.
    angle_->setRange(0, 179.9);
    angle_->setDecimals(1);
    angle_->setSuffix(" deg");
    angle_->setEnabled(false);
    altitude_ = Named(new QSpinBox, "survey_altitude");
    altitude_->setRange(survey::kMinAltitudeM, survey::kMaxAltitudeM);
    altitude_->setValue(defaults.altitude_m);
    altitude_->setSuffix(" m");
    margin_ = Metres(0, survey::kMaxMarginM, defaults.margin_m, "survey_margin");
    start_ = Named(new QComboBox, "survey_start");
    // Options casts the index to TSurveyStart, so this order must match the enum's values.
    start_->addItems({"North-west", "North-east", "South-west", "South-east"});
    speed_ = Named(new QSpinBox, "survey_speed");
    speed_->setRange(1, 500);
    speed_->setValue(static_cast<int>(kTypedSpeedKmh));
    speed_->setSuffix(" km/h");
    speed_source_ = Named(new QLabel("typed (the board has not reported its target speed)"),
                          "survey_speed_source");
    insert_ = Named(new QRadioButton("Insert above the selected line"), "survey_insert");
    replace_ = Named(new QRadioButton("Replace the mission"), "survey_replace");
    insert_->setChecked(true);
    summary_ = Named(new ElidedLabel, "survey_summary");
    fit_ = Named(new QLabel, "survey_fit");
    fit_->setWordWrap(true);
    // Room for three lines, so that a longer message does not move the buttons.
    fit_->setMinimumHeight(fit_->fontMetrics().lineSpacing() * 3);
    fit_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    use_spacing_ = Named(new QPushButton("Use a wider spacing"), "survey_use_spacing");
    use_spacing_->setEnabled(false);
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons_->button(QDialogButtonBox::Ok)->setText("Insert");
    buttons_->button(QDialogButtonBox::Ok)->setObjectName("survey_ok");

    auto* form = new QFormLayout;
    form->addRow("Line spacing:", spacing_);
    auto* direction_row = new QHBoxLayout;
    direction_row->addWidget(direction_, 1);
    direction_row->addWidget(angle_);
    form->addRow("Direction:", direction_row);
    form->addRow("Altitude above home:", altitude_);
    form->addRow("Turn margin outside:", margin_);
    form->addRow("Start corner:", start_);
    form->addRow("Cruise speed:", speed_);
    form->addRow("", speed_source_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(insert_);
    layout->addWidget(replace_);
    layout->addWidget(summary_);
    layout->addWidget(fit_);
    layout->addWidget(use_spacing_, 0, Qt::AlignLeft);
    layout->addWidget(buttons_);
    setMinimumWidth(fontMetrics().averageCharWidth() * 60);

    // Takes no arguments, so the one lambda serves signals that carry different value types.
    auto changed = [this] { emit Changed(); };
    connect(spacing_, &QDoubleSpinBox::valueChanged, this, changed);
    connect(direction_, &QComboBox::currentIndexChanged, this, [this, changed] {
        angle_->setEnabled(direction_->currentIndex() == 1);
        changed();
    });
    connect(angle_, &QDoubleSpinBox::valueChanged, this, changed);
    connect(altitude_, &QSpinBox::valueChanged, this, changed);
    connect(margin_, &QDoubleSpinBox::valueChanged, this, changed);
    connect(start_, &QComboBox::currentIndexChanged, this, changed);
    connect(speed_, &QSpinBox::valueChanged, this, changed);
    // The two radio buttons exclude each other, so watching one of them reports each switch once.
    connect(insert_, &QRadioButton::toggled, this, changed);
    connect(use_spacing_, &QPushButton::clicked, this, &TSurveyDialog::UseOfferedSpacing);
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

TSurveyOptions TSurveyDialog::Options() const {
    TSurveyOptions o;
    o.spacing_m = spacing_->value();
    // Without an angle, MakeSurvey takes the direction of the longest edge.
    if (direction_->currentIndex() == 1) o.angle_deg = angle_->value();
    o.altitude_m = altitude_->value();
    o.margin_m = margin_->value();
    o.start = static_cast<TSurveyStart>(start_->currentIndex());
    return o;
}

TSurveyPlacement TSurveyDialog::Placement() const {
    return replace_->isChecked() ? TSurveyPlacement::kReplaceMission
                                 : TSurveyPlacement::kInsertAtSelected;
}

// The known speed is returned exactly, not as the box shows it: 43.2 km/h appears as 43 but is
// returned as 43.2.
double TSurveyDialog::SpeedKmh() const { return known_speed_.value_or(speed_->value()); }

void TSurveyDialog::SetSpacing(double metres) { spacing_->setValue(metres); }

// Each step that changes a widget emits Changed. Going from the longest edge to a new angle can
// therefore emit twice, and the first time Options still reports no angle.
void TSurveyDialog::SetAngle(std::optional<double> degrees) {
    if (degrees) angle_->setValue(*degrees);
    direction_->setCurrentIndex(degrees ? 1 : 0);
}

void TSurveyDialog::SetPlacement(TSurveyPlacement placement) {
    (placement == TSurveyPlacement::kReplaceMission ? replace_ : insert_)->setChecked(true);
}

// While a speed is known the box is locked and merely displays it, cut to whole km/h and held
// within 1 to 500. With nullopt the box opens again and keeps the number last shown, which then
// counts as typed.
void TSurveyDialog::SetKnownSpeed(std::optional<double> kmh) {
    known_speed_ = kmh;
    speed_->setEnabled(!kmh);
    if (kmh) {
        // Keeps the box from emitting Changed, so a caller that sets a speed must refresh the time
        // estimate itself.
        QSignalBlocker block(speed_);
        speed_->setValue(static_cast<int>(*kmh));
    }
    speed_source_->setText(kmh ? "the board's target speed (general configuration)"
                               : "typed (the board has not reported its target speed)");
}

void TSurveyDialog::SetSelectedLine(int line) {
    insert_->setText(QString("Insert above line %1").arg(line + 1));
}

// Touches only labels and buttons, none of which emit Changed here, so it can be called from a
// Changed handler without starting a loop. A missing offer disables the spacing button and
// restores its general wording.
void TSurveyDialog::ShowResult(const QString& summary, const QString& fit,
                               std::optional<double> offered, bool can_insert) {
    summary_->setText(summary);
    fit_->setText(fit);
    offered_ = offered;
    use_spacing_->setEnabled(offered.has_value());
    use_spacing_->setText(
        offered ? QString("Use %1 m").arg(QString::fromStdString(FormatGeneral(*offered, 6)))
                : QString("Use a wider spacing"));
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(can_insert);
}

QString TSurveyDialog::SummaryText() const { return summary_->text(); }
QString TSurveyDialog::FitText() const { return fit_->text(); }

bool TSurveyDialog::CanInsert() const {
    // The button's own state is the only record of the last can_insert, so the two cannot drift
    // apart.
    return buttons_->button(QDialogButtonBox::Ok)->isEnabled();
}

void TSurveyDialog::UseOfferedSpacing() {
    // This emits Changed if the value differs, and a listener may call ShowResult and replace
    // offered_ before setValue returns.
    if (offered_) spacing_->setValue(*offered_);
}

}  // namespace sky::console
