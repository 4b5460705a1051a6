/*
 * Assembles the main window from its groups and passes data from the link to them. OnTelemetry
 * gets a message type, reads the link's telemetry record and hands it to the group that shows it.
 * Timers do the rest: each second the age of the data is counted and the tones and locks are set
 * from it, and every 100 ms the horizon is composed and repainted. They stand still until
 * StartTimers. Opening the link shows no board group by itself; a version message or arriving
 * values do that.
 */
#include "console/tform1.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "console/board_commands.h"
#include "console/board_config_group.h"
#include "console/callouts_group.h"
#include "console/compass_group.h"
#include "console/dialogs.h"
#include "console/firmware_group.h"
#include "console/flightgear_group.h"
#include "console/joystick_group.h"
#include "console/measurements_group.h"
#include "console/navigation_group.h"
#include "console/telemetry_panel.h"
#include "console/telemetry_text.h"
#include "link/message_types.h"
#include "platform/display_theme.h"
#include "platform/screen_fit.h"
#include "platform/widget_helpers.h"

namespace sky::console {

// Members are initialised in the order of their declaration, so own_dialogs_ has to be declared
// before dialogs_, which may refer to it. A Dialogs object passed in stays the caller's and must
// outlive the window.
TForm1::TForm1(TLink& link, const BoardCodes& board_codes, QWidget* gcs_link_group,
               TForm1Hooks hooks, Dialogs* dialogs, QWidget* parent)
    : QWidget(parent),
      link_(link),
      board_codes_(board_codes),
      hooks_(std::move(hooks)),
      own_dialogs_(dialogs ? nullptr : std::make_unique<MessageBoxDialogs>(this)),
      dialogs_(dialogs ? *dialogs : *own_dialogs_) {
    setObjectName("TForm1");
    setWindowTitle(QString("Talvane Q Ground Control Station build %1").arg(kBuild));
    windows_ = std::make_unique<TWindowSet>(this);
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(1000);
    Timer2 = new QTimer(this);
    Timer2->setObjectName("Timer2");
    Timer2->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    connect(Timer2, &QTimer::timeout, this, [this] { Timer2Timer(); });
    Build(gcs_link_group);
    ShowBoardGroups(false);
    ShowArmState(link_.flags.connected);
}

TForm1::~TForm1() = default;

void TForm1::Build(QWidget* gcs_link_group) {
    horizon_view_ = new HorizonView(horizon_, this);
    horizon_view_->setObjectName("horizon");
    horizon_view_->setFixedSize(horizon_view_->sizeHint());
    telemetry = new TelemetryPanel(link_, horizon_view_, this);
    board_config = new BoardConfigGroup(link_, dialogs_, this);
    compass = new CompassGroup(link_, this);
    navigation = new NavigationGroup(link_, this);
    measurements = new MeasurementsGroup(link_, this);
    joystick = new JoystickGroup(link_, this);
    flightgear = new FlightGearGroup(link_, dialogs_, this);
    callouts = new CalloutsGroup(this);
    // Simulator attitude takes the same path as the board's message, so the labels, heading pie
    // and horizon follow it alike.
    flightgear->SetAttitudeChanged([this] { OnTelemetry(msg::kAttitude); });

    CheckBox5 = MakeCheckBox(this, "CheckBox5", "Restore defaults?");
    Button6 = MakeButton(this, "Button6", "RESTORE DEFAULTS");
    Button6->hide();
    connect(CheckBox5, &QCheckBox::clicked, this, [this] { CheckBox5Click(); });
    connect(Button6, &QPushButton::clicked, this, [this] { Button6Click(); });

    auto* middle = new QVBoxLayout;
    middle->addWidget(board_config);
    auto* restore = new QHBoxLayout;
    restore->addWidget(CheckBox5);
    restore->addWidget(Button6);
    KeepPlaceWhenHidden(Button6);
    middle->addLayout(restore);
    middle->addWidget(BuildDisplayChoice());
    middle->addWidget(compass);
    middle->addWidget(joystick);
    middle->addWidget(callouts);
    middle->addStretch();

    auto* right = new QVBoxLayout;
    right->addWidget(BuildLinkColumn(gcs_link_group));
    right->addWidget(navigation);
    right->addWidget(measurements);
    right->addWidget(flightgear);
    right->addStretch();

    auto* main = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    left->addWidget(telemetry);
    left->addStretch();
    left->addWidget(BuildWindowButtons());
    main->addLayout(left);
    main->addLayout(middle);
    main->addLayout(right);
    // Must follow BuildWindowButtons, which creates Button16 and LedSequencerButton.
    for (QWidget* w : std::initializer_list<QWidget*>{board_config, compass, navigation,
                                                      measurements, Button16, LedSequencerButton}) {
        KeepPlaceWhenHidden(w);
    }
    // The size is taken before the board groups are hidden: the constructor calls
    // ShowBoardGroups(false) after Build.
    setFixedSize(sizeHint());
}

QWidget* TForm1::BuildDisplayChoice() {
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    display_theme = new QComboBox(box);
    display_theme->setObjectName("display_theme");
    for (const char* name : kDisplayThemeNames) display_theme->addItem(name);
    display_theme->setToolTip(
        "System: the desktop's colours. Dark: for night. Daylight: black on white with larger "
        "values, for a screen in the sun.");
    row->addWidget(new QLabel("Display", box));
    row->addWidget(display_theme);
    row->addStretch();
    connect(display_theme, &QComboBox::activated, this,
            [this](int index) { SetDisplayTheme(index); });
    return box;
}

// Serves a picked item and a call from code. The index is clamped: -1 gives the first theme, 7 the
// last. The selector is then moved to match; setCurrentIndex does not emit activated, so this
// method is not entered again.
void TForm1::SetDisplayTheme(int index) {
    const auto theme = static_cast<DisplayTheme>(std::clamp(index, 0, 2));
    if (display_theme->currentIndex() != static_cast<int>(theme)) {
        display_theme->setCurrentIndex(static_cast<int>(theme));
    }
    ApplyDisplayTheme(theme);
    const bool daylight = theme == DisplayTheme::kDaylight;
    auto set_font = [daylight](QLabel* value, bool bold) {
        // Each change starts from the application's font for the label, not from the font the
        // label has now. Otherwise picking Daylight twice would scale twice, 10 pt to 13 and then
        // 16.9, and leaving it would keep the larger size.
        QFont font = QApplication::font(value);
        font.setBold(bold || daylight);
        if (daylight) font.setPointSizeF(font.pointSizeF() * 1.3);
        value->setFont(font);
    };
    for (QLabel* value : AttitudeLabels()) set_font(value, true);
    for (QLabel* value : OtherValueLabels()) set_font(value, false);
    horizon_view_->update();
    RefitWindow(this);
}

// This list and the next decide which labels take the theme's font and turn grey when stale. A new
// value label has to be in one of them to get both.
std::vector<QLabel*> TForm1::AttitudeLabels() const {
    return {telemetry->Label1, telemetry->Label2, telemetry->Label3, telemetry->Label4};
}

std::vector<QLabel*> TForm1::OtherValueLabels() const {
    return {measurements->Label42, measurements->Label43, measurements->Label48,
            measurements->Label49, measurements->Label50, navigation->alt_asl,
            navigation->temp_c,    navigation->gps_spd,   navigation->air_spd,
            navigation->gpsfix,    navigation->numsats,   navigation->hdop,
            navigation->lat_l,     navigation->lon_l,     navigation->alt_g,
            navigation->flightmode_t};
}

// Uses flightgear, so that group must exist before this runs. With no link group given, an empty
// box takes its place and GroupBox2 still points to a widget.
QWidget* TForm1::BuildLinkColumn(QWidget* gcs_link_group) {
    auto* column = new QWidget(this);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    if (gcs_link_group == nullptr) {
        auto* empty = new QGroupBox("GCS Link", column);
        empty->setObjectName("GroupBox2");
        empty->setMinimumHeight(60);
        gcs_link_group = empty;
    }
    GroupBox2 = gcs_link_group;
    gcs_link_group->setParent(column);
    layout->addWidget(gcs_link_group);

    Label9 = MakeLabel(column, "Label9", "-");
    layout->addWidget(Label9);
    firmware = new FirmwareGroup(link_, board_codes_, column);
    // These three are second pointers to widgets of the firmware group. Label18 has two users: it
    // is also given to the FlightGear group for the simulator input.
    Label18 = firmware->Label18;
    Button7 = firmware->Button7;
    local_upd = firmware->local_upd;
    flightgear->SetSimInputLabel(Label18);
    layout->addWidget(firmware);
    return column;
}

QWidget* TForm1::BuildWindowButtons() {
    auto* box = new QWidget(this);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    MissionButton = MakeButton(box, "MissionButton", "Mission Control");
    Button16 = MakeButton(box, "Button16", "Autopilot Config");
    LedSequencerButton = MakeButton(box, "LedSequencerButton", "LED Sequencer");
    RecorderButton = MakeButton(box, "RecorderButton", "Recorder");
    DebugButton = MakeButton(box, "DebugButton", "Debug");
    BitBtn3 = MakeButton(box, "BitBtn3", "OSD");
    TerminalButton = MakeButton(box, "TerminalButton", "Terminal");
    const QPushButton* order[] = {MissionButton,  Button16,       LedSequencerButton,
                                  RecorderButton, TerminalButton, DebugButton,
                                  BitBtn3};
    // Four buttons to a row: DebugButton, index 5, lands in row 5 / 4 = 1, column 5 % 4 = 1. The
    // cast is needed because addWidget takes a pointer to non-const.
    for (int i = 0; i < 7; ++i) grid->addWidget(const_cast<QPushButton*>(order[i]), i / 4, i % 4);

    auto open = [this](QPushButton* button, StationWindow id) {
        connect(button, &QPushButton::clicked, this, [this, id] { windows_->Open(id); });
    };
    open(MissionButton, StationWindow::MissionControl);
    open(Button16, StationWindow::AutopilotConfig);
    open(RecorderButton, StationWindow::Recorder);
    connect(LedSequencerButton, &QPushButton::clicked, this,
            [this] { windows_->OpenModal(StationWindow::LedSequencer); });
    connect(DebugButton, &QPushButton::clicked, this, [this] {
        windows_->Open(StationWindow::Debug);
        windows_->Open(StationWindow::DebugSettings);
    });
    connect(TerminalButton, &QPushButton::clicked, this, [this] {
        windows_->Open(StationWindow::Codepad);
        windows_->Open(StationWindow::Terminal);  // the terminal in front
    });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    return box;
}

void TForm1::ShowBoardGroups(bool shown) {
    for (QWidget* w : std::initializer_list<QWidget*>{board_config, navigation, measurements,
                                                      Button16, LedSequencerButton}) {
        w->setVisible(shown);
    }
    // The compass is hidden with the others but not shown with them: a firmware version alone does
    // not bring it up.
    if (!shown) compass->hide();
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (centred_) return;
    centred_ = true;
    // move sets the top left corner, so the window's own centre is subtracted: 800 x 600 on a free
    // area of 1920 x 1080 at the origin goes to 959 - 399 = 560, 539 - 299 = 240.
    if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

// An empty string from Load means success, otherwise it names the image. A failure is told both in
// the horizon view and in a dialog.
bool TForm1::LoadHorizonImages(const QString& folder) {
    const QString missing = horizon_.Load(folder);
    if (missing.isEmpty()) {
        horizon_view_->update();
        return true;
    }
    const QString text = QString(
                             "Cannot load the horizon image \"%1\": the file is missing or "
                             "damaged. The station runs without the artificial horizon.")
                             .arg(missing);
    horizon_view_->SetMissingText(text);
    dialogs_.Error(text);
    return false;
}

// Call this after the link's record holds the new values: only the type is passed, and the data is
// read from link_ here.
void TForm1::OnTelemetry(uint8_t type) {
    const TTelemetry& t = link_.telemetry;
    switch (type) {
        case msg::kFirmwareVersion:
            Label9->setText(QString::fromStdString(VersionText(t.fw_version)));
            ShowBoardGroups(true);
            Button7->setEnabled(true);
            break;
        case msg::kRadioInputs:
            telemetry->ShowRadioInputs(t);
            break;
        case msg::kServoOutputs:
            telemetry->ShowServoOutputs(t);
            break;
        case msg::kAttitude:
            telemetry->ShowAttitude(t);
            // The picture on screen follows at the next Timer2 tick, which composes and repaints
            // it.
            horizon_.DrawAttitude(t.roll, t.pitch);
            break;
        // A group shows once its values arrive, with or without a version
        // message: a log recorded after connecting holds none.
        case msg::kNavigation:
            navigation->ShowNavigation(t);
            navigation->show();
            break;
        case msg::kGps:
            navigation->ShowGps(t);
            navigation->show();
            break;
        case msg::kCompassSample:
            compass->ShowSample(link_.compass);
            break;
        case msg::kPower:
            measurements->ShowPower(t);
            measurements->show();
            break;
        default:
            break;  // arm state shows on the next second; 14 is the bridge's
    }
}

void TForm1::OnFirmwareWarning(const std::string& text) {
    dialogs_.Warning(QString::fromStdString(text));
}

void TForm1::OnWrongBootloader() { firmware->OnWrongBootloader(); }
void TForm1::OnBootloaderStep(Payload p) { firmware->OnBootloaderStep(p); }
void TForm1::OnBoardConfig(Payload block) { board_config->OnBoardConfig(block); }
void TForm1::OnCurrentModel(Payload model) { board_config->OnCurrentModel(model); }
void TForm1::OnModelNames(Payload names) { board_config->OnModelNames(names); }

void TForm1::StartTimers() {
    Timer1->start();
    Timer2->start();
    joystick->Timer3->start();
}

void TForm1::StopTimers() {
    Timer1->stop();
    Timer2->stop();
    joystick->Timer3->stop();
}

// Tones, age and locks are set at once instead of at the next tick. On opening, the board groups
// are left as they are; on closing they are hidden and the version text is reset.
void TForm1::ConnectionChanged(bool connected) {
    ShowFreshness(connected);
    if (connected) return;
    ShowBoardGroups(false);
    Label9->setText("-");
}

TelemetryRateItems TForm1::RateItems() const {
    TelemetryRateItems items;
    items.attitude = telemetry->IMUrate->currentIndex();
    items.radio_in = telemetry->RCrate->currentIndex();
    items.servo_out = telemetry->Servorate->currentIndex();
    items.navigation = navigation->NAVrate->currentIndex();
    items.gps = navigation->CRDrate->currentIndex();
    items.power = measurements->VOLTrate->currentIndex();
    return items;
}

// The items are selector positions read at the moment of sending, so later picks are not part of
// it.
void TForm1::SendRateSettings() { SendTelemetryRates(link_.builder, RateItems()); }

// The age counts calls, so this must run once a second. link_second goes first so that what it
// changes in the link counts in this tick. SecondTick goes before ShowFreshness, which would
// otherwise show an age one second behind.
void TForm1::Timer1Timer() {
    if (hooks_.link_second) hooks_.link_second();
    flightgear->ShowLinkStatus();
    age_.SecondTick(link_.stats.good_frames);
    ShowFreshness(link_.flags.connected);
    compass->SecondElapsed();
}

// An empty age stands for current values, both for the horizon view and the arm state. On an open
// link the third silent tick gives "no data 3 s" and greys the values; the fourth changes the text
// to 4 s and leaves the tone alone. After a new frame the next tick sets the count to 0 and the
// normal tone returns.
void TForm1::ShowFreshness(bool linked) {
    const bool stale = age_.Stale(linked);
    const QString age = stale ? QString::fromStdString(age_.AgeText()) : QString();
    // The values change tone only when they turn stale or fresh; the age
    // below is the only thing that changes every second.
    if (shown_stale_ != stale) {
        shown_stale_ = stale;
        std::vector<QWidget*> values = {telemetry->hdg_pie};
        for (QLabel* label : AttitudeLabels()) values.push_back(label);
        for (QLabel* label : OtherValueLabels()) values.push_back(label);
        values.insert(values.end(), telemetry->rci.begin(), telemetry->rci.end());
        values.insert(values.end(), telemetry->rco.begin(), telemetry->rco.end());
        const TextTone tone = stale ? TextTone::kGreyed : TextTone::kNormal;
        for (QWidget* value : values) SetTextTone(value, tone);
    }
    horizon_view_->SetStaleText(age);
    ShowArmState(linked, age);
}

void TForm1::ShowArmState(bool linked, const QString& age) {
    // Nothing that changes the board's setup is offered in flight, restoring
    // its defaults included. Without a link the armed state is only the last
    // one heard and nothing reaches the board: the groups are not locked.
    const bool armed = link_.telemetry.armed != 0;
    telemetry->ShowArmState(armed, linked, age);
    for (QWidget* group :
         std::initializer_list<QWidget*>{board_config, joystick, flightgear, CheckBox5, Button6}) {
        // A link gone silent is still linked here, so the groups stay locked as long as the last
        // state heard was armed.
        group->setEnabled(!(armed && linked));
    }
    // Stricter than the groups above: Button7 needs an open link as well as a disarmed board.
    Button7->setEnabled(!armed && linked);
}

// Hooks may be unset, hence the tests. update only schedules a paint, so Compose has finished by
// the time the view draws. Without horizon images that part is skipped, but both hooks still run.
void TForm1::Timer2Timer() {
    if (hooks_.link_tenth) hooks_.link_tenth();
    if (horizon_.available()) {
        horizon_.Compose();
        horizon_view_->update();
    }
    if (hooks_.recorder_step) hooks_.recorder_step();
}

void TForm1::CheckBox5Click() { Button6->setVisible(CheckBox5->isChecked()); }

void TForm1::Button6Click() {
    SendRestoreDefaults(link_.builder, board_codes_.restore_defaults);
    link_.flags.version_ok = false;
    // setChecked does not emit clicked, so CheckBox5Click will not run and the button has to be
    // hidden here. Another restore then needs a new tick.
    Button6->hide();
    CheckBox5->setChecked(false);
}

// Unlike the other window buttons' handlers, this one also sends the board a command, before its
// window opens.
void TForm1::BitBtn3Click() {
    SendCommand(link_.builder, msg::kConfigWrite, {block::kOsdCapture, 1});
    windows_->Open(StationWindow::OsdCapture);
}

}  // namespace sky::console
