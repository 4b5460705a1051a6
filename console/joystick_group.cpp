/*
 * Builds the joystick controls and, on each Timer3 timeout, collects the widgets' state into a
 * TJoystickPoll, hands it to poller_ with the source and the link's packet builder, and paints
 * what comes back. Reading the stick, shaping its axes and sending them all belong to that one
 * Tick call. source_ is never null: it points at no_joysticks_ until SetSource names another, and
 * the calibration window is switched along with it. The constructor sets the timer's interval but
 * does not start the timer.
 */
#include "console/joystick_group.h"

#include <QGridLayout>
#include <QSlider>
#include <QTimer>
#include <chrono>

#include "console/joystick_calibration.h"
#include "platform/gauge_widget.h"
#include "platform/widget_helpers.h"

namespace sky::console {
namespace {

QSlider* MakeTrim(QWidget* parent, const char* name) {
    auto* slider = new QSlider(Qt::Vertical, parent);
    slider->setObjectName(name);
    // These ends equal kTrimRange in joystick_control.h, so a change to one needs the other.
    slider->setRange(-3000, 3000);
    slider->setValue(0);
    slider->setFixedHeight(90);
    return slider;
}

// The bar's scale is the 0..65535 range in which TJoystickFrame keeps its bar values, so they can
// be passed on without conversion.
TGauge* MakeAxisBar(QWidget* parent, const char* name) {
    auto* bar = new TGauge(TGauge::Kind::VerticalBar, 0, 65535, parent);
    bar->setObjectName(name);
    bar->setFixedSize(12, 90);
    return bar;
}

}  // namespace

JoystickGroup::JoystickGroup(TLink& link, QWidget* parent)
    : QGroupBox("Joystick Control", parent), link_(link), now_ms_([] {
          // The steady clock does not jump when the system time is changed, so the age of a
          // reading, a difference between two of these values, stays right.
          return std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now().time_since_epoch())
              .count();
      }) {
    setObjectName("GroupBox3");
    auto* grid = new QGridLayout(this);
    CheckBox6 = MakeCheckBox(this, "CheckBox6", "Enabled");
    jstatus = MakeLabel(this, "jstatus", "-");
    ComboBox3 = MakeComboBox(
        this, "ComboBox3", {"lin", "10%", "20%", "30%", "40%", "50%", "60%", "70%", "80%", "90%"});
    ComboBox4 = MakeComboBox(this, "ComboBox4", {"#1", "#2"});
    ComboBox5 = MakeComboBox(this, "ComboBox5", {"2Hz", "5Hz", "10Hz", "20Hz"});
    Button8 = MakeButton(this, "Button8", "Calibrate");
    Timer3 = new QTimer(this);
    Timer3->setObjectName("Timer3");
    Timer3->setInterval(200);

    grid->addWidget(CheckBox6, 0, 0);
    grid->addWidget(jstatus, 0, 1, 1, 3);
    grid->addWidget(new QLabel("EXPO", this), 1, 0);
    grid->addWidget(ComboBox3, 1, 1);
    grid->addWidget(new QLabel("Joystick", this), 2, 0);
    grid->addWidget(ComboBox4, 2, 1);
    grid->addWidget(new QLabel("Update rate", this), 3, 0);
    grid->addWidget(ComboBox5, 3, 1);
    grid->addWidget(Button8, 4, 0, 1, 2);

    auto* trims = new QGridLayout;
    jrolltrim = MakeTrim(this, "jrolltrim");
    jpitchtrim = MakeTrim(this, "jpitchtrim");
    jyawtrim = MakeTrim(this, "jyawtrim");
    const std::pair<QSlider*, const char*> trim_columns[] = {
        {jrolltrim, "R"}, {jpitchtrim, "P"}, {jyawtrim, "Y"}};
    int column = 0;
    for (auto [slider, caption] : trim_columns) {
        trims->addWidget(new QLabel(caption, this), 0, column, Qt::AlignHCenter);
        trims->addWidget(slider, 1, column++, Qt::AlignHCenter);
    }
    trims->addWidget(new QLabel("Trims", this), 2, 0, 1, 3, Qt::AlignHCenter);
    grid->addLayout(trims, 0, 2, 5, 1);

    auto* axes = new QGridLayout;
    jrollbar = MakeAxisBar(this, "jrollbar");
    jpitchbar = MakeAxisBar(this, "jpitchbar");
    jthrbar = MakeAxisBar(this, "jthrbar");
    jyawbar = MakeAxisBar(this, "jyawbar");
    jrollrev = MakeCheckBox(this, "jrollrev", "");
    jpitchrev = MakeCheckBox(this, "jpitchrev", "");
    jthrrev = MakeCheckBox(this, "jthrrev", "");
    jyawrev = MakeCheckBox(this, "jyawrev", "");
    const std::tuple<TGauge*, QCheckBox*, const char*> axis_columns[] = {
        {jrollbar, jrollrev, "R"},
        {jpitchbar, jpitchrev, "P"},
        {jthrbar, jthrrev, "T"},
        {jyawbar, jyawrev, "Y"}};
    // The counter serves both tables, so it goes back to 0 before the axis columns.
    column = 0;
    for (auto [bar, reverse, caption] : axis_columns) {
        axes->addWidget(new QLabel(caption, this), 0, column, Qt::AlignHCenter);
        axes->addWidget(bar, 1, column, Qt::AlignHCenter);
        reverse->setToolTip("Reverse");
        axes->addWidget(reverse, 2, column++, Qt::AlignHCenter);
    }
    axes->addWidget(new QLabel("Rev", this), 3, 0, 1, 4, Qt::AlignHCenter);
    grid->addLayout(axes, 0, 3, 5, 1);

    // At this point source_ still points at no_joysticks_ from its member initializer, so the
    // window has a valid source before SetSource is called.
    calibration_ = new JoystickCalibration(*source_, this);
    connect(ComboBox5, &QComboBox::currentIndexChanged, this, [this] { ComboBox5Change(); });
    connect(Timer3, &QTimer::timeout, this, [this] { Timer3Timer(); });
    connect(Button8, &QPushButton::clicked, this, [this] { Button8Click(); });
}

JoystickGroup::~JoystickGroup() = default;

// Passing null goes back to no_joysticks_. The source is kept as a bare pointer and not owned, so
// it has to stay alive until another is set or the group is gone.
void JoystickGroup::SetSource(JoystickSource* source) {
    source_ = source != nullptr ? source : &no_joysticks_;
    calibration_->SetSource(*source_);
}

// An index that yields no interval leaves the timer at its present rate.
void JoystickGroup::ComboBox5Change() {
    if (const std::optional<int> interval = JoystickPollInterval(ComboBox5->currentIndex())) {
        Timer3->setInterval(*interval);
    }
}

// Reads the widgets anew at each call, so a moved trim or a ticked reverse counts from the next
// poll. The expo index is the item's position in ComboBox3: "30%" is item 3.
TJoystickSettings JoystickGroup::Settings() const {
    TJoystickSettings s;
    s.expo_index = ComboBox3->currentIndex();
    s.roll_reverse = jrollrev->isChecked();
    s.pitch_reverse = jpitchrev->isChecked();
    s.yaw_reverse = jyawrev->isChecked();
    s.throttle_reverse = jthrrev->isChecked();
    s.roll_trim = jrolltrim->value();
    s.pitch_trim = jpitchtrim->value();
    s.yaw_trim = jyawtrim->value();
    return s;
}

// A combo box without a selection reports -1, which becomes 0, the stick "#1".
int JoystickGroup::JoystickIndex() const { return std::max(ComboBox4->currentIndex(), 0); }

void JoystickGroup::Timer3Timer() {
    TJoystickPoll poll;
    poll.joystick_index = JoystickIndex();
    poll.settings = Settings();
    poll.enabled = CheckBox6->isChecked();
    poll.connected = link_.flags.connected;
    poll.now_ms = now_ms_();
    // The age limit for a reading is a multiple of this: with kFreshIntervals at 2, a 200 ms timer
    // allows 400 ms and a 50 ms timer 100 ms.
    poll.interval_ms = Timer3->interval();
    const TJoystickTick tick = poller_.Tick(*source_, poll, link_.builder);
    // An unset status means no change, so the label keeps its text.
    if (tick.status) jstatus->setText(QString::fromStdString(*tick.status));
    // Without a frame the bars stay where the last one put them.
    if (!tick.frame) return;
    jrollbar->SetProgress(tick.frame->roll_bar);
    jpitchbar->SetProgress(tick.frame->pitch_bar);
    jyawbar->SetProgress(tick.frame->yaw_bar);
    jthrbar->SetProgress(tick.frame->throttle_bar);
}

void JoystickGroup::Button8Click() { calibration_->Open(JoystickIndex()); }

}  // namespace sky::console
