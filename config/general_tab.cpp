/*
 * Builds the "General" tab, fills its controls from reported blocks and turns the controls back
 * into packets. A block enters through OnConfigBlock, is decoded and goes straight into the
 * widgets, which then hold the tab's working values. Write collects the general settings from
 * those widgets into a new TGeneralConfig and sends them as one block. The flight-mode boxes and
 * the calibration buttons do not wait for Write; they send a packet of their own at once. The
 * Build methods create the widgets the handlers use, so they must all run in the constructor,
 * before a block or a click can arrive.
 */
#include "config/general_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "base/decimal_text.h"
#include "link/message_types.h"
#include "platform/widget_helpers.h"

namespace sky::console {
namespace {

// Counted in spin box steps: 50 means 5.0 degrees for pitch and roll, which are in tenths, but 50
// whole degrees for the declination.
constexpr int kAdjustRange = 50;
constexpr int kIndent = 20;

QStringList Items(const std::vector<std::string>& items) {
    QStringList list;
    // Keeps the list order, so a combo box index is also the index in the source list and the
    // value the encoders expect.
    for (const std::string& item : items) list << QString::fromStdString(item);
    return list;
}

QLineEdit* MakeEdit(const char* name, const QString& text = {}) {
    auto* edit = new QLineEdit(text);
    edit->setObjectName(name);
    return edit;
}

QSpinBox* MakeUpDown(const char* name) {
    auto* updown = new QSpinBox;
    updown->setObjectName(name);
    // QSpinBox also bounds values set from code: a reported 60 is held as 50, and the next Write
    // sends 50.
    updown->setRange(-kAdjustRange, kAdjustRange);
    return updown;
}

// Caption in the first column, the control in the second.
void AddRow(QGridLayout* grid, const QString& caption, QWidget* control, QWidget* extra = nullptr) {
    // The row is read once, before anything is added, because adding the label raises rowCount()
    // and the control would land one row lower. An empty QGridLayout already counts one row, so
    // the first call fills row 1.
    const int row = grid->rowCount();
    grid->addWidget(new QLabel(caption), row, 0);
    grid->addWidget(control, row, 1);
    if (extra != nullptr) grid->addWidget(extra, row, 2);
}

QWidget* Indented(QWidget* w) {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(kIndent, 0, 0, 0);
    // Adding the widget to the layout makes box its parent, in place of the group box it may have
    // been created with. Pointers kept to the widget stay valid.
    row->addWidget(w);
    return box;
}

}  // namespace

GeneralTab::GeneralTab(ConfigTabContext& context, QWidget* parent)
    : ConfigTab(context, "GeneralTab", parent) {
    Button1 = MakeButton(this, "Button1", "Read");
    Button2 = MakeButton(this, "Button2", "Write");
    connect(Button1, &QPushButton::clicked, this, &GeneralTab::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &GeneralTab::Button2Click);
    auto* transfer = new QHBoxLayout;
    transfer->addStretch(1);
    transfer->addWidget(Button1);
    transfer->addWidget(Button2);

    auto* left = new QVBoxLayout;
    left->addWidget(BuildLimits());
    left->addWidget(BuildReturnConditions());
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(BuildSensors());
    right->addWidget(BuildFlightModes());
    right->addWidget(BuildCalibration());
    right->addStretch(1);
    auto* columns = new QHBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);
    // Installing the layout on the tab gives the group boxes their parent; the Build methods
    // return them without one, and from here on Qt deletes them with the tab.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addLayout(transfer);
}

QGroupBox* GeneralTab::BuildLimits() {
    auto* box = new QGroupBox("Navigation");
    auto* grid = new QGridLayout(box);
    // These edits take any text. Whether it is a number is checked in ReadNumbers, and the ranges
    // named in the captions are applied only when the block is encoded.
    spd_t = MakeEdit("spd_t");
    circle_t = MakeEdit("circle_t");
    safealt_t = MakeEdit("safealt_t");
    thrmax_t = MakeEdit("thrmax_t");
    aspd_min = MakeEdit("aspd_min");
    aspd_max = MakeEdit("aspd_max");
    Edit5 = MakeEdit("Edit5", "0");
    AddRow(grid, "Target Speed (kph)", spd_t);
    AddRow(grid, "Circle radius (m)", circle_t);
    AddRow(grid, "SAFE Alt (50-200m)", safealt_t);
    AddRow(grid, "THR max percent", thrmax_t);
    AddRow(grid, "Airspeed min, kph", aspd_min);
    AddRow(grid, "Airspeed max, kph", aspd_max);
    AddRow(grid, "Battery Capacity (mAh)", Edit5);

    auto* limits = new QGroupBox("Angle limits");
    auto* limit_grid = new QGridLayout(limits);
    Edit16 = MakeEdit("Edit16");
    Edit17 = MakeEdit("Edit17");
    Edit18 = MakeEdit("Edit18");
    AddRow(limit_grid, "Roll", Edit16);
    AddRow(limit_grid, "Pitch up", Edit17);
    AddRow(limit_grid, "Pitch down", Edit18);
    // rowCount() is the first row below the ones AddRow filled; the nested box spans the caption
    // and control columns.
    grid->addWidget(limits, grid->rowCount(), 0, 1, 2);
    return box;
}

QGroupBox* GeneralTab::BuildReturnConditions() {
    auto* box = new QGroupBox("Return To Base Conditions");
    auto* column = new QVBoxLayout(box);
    // The doubled ampersand shows as a single one; Qt would take a lone one as a shortcut mark.
    rc_lost_t = MakeCheckBox(box, "rc_lost_t", "Lost control (RC && GCS)");
    rc_jit_t = MakeCheckBox(box, "rc_jit_t", "Jittery RC");
    mis_int_t = MakeCheckBox(box, "mis_int_t", "Interrupt mission");
    bat_low_t = MakeCheckBox(box, "bat_low_t", "Battery Low");
    bat_crit_t = MakeCheckBox(box, "bat_crit_t", "Battery Critical");
    CheckBox1 = MakeCheckBox(box, "CheckBox1", "Interrupt mission");
    autoland_t = MakeCheckBox(box, "autoland_t", "Perform auto-land");
    // The battery conditions are the board's own; only a report sets them.
    for (QCheckBox* fixed : {bat_low_t, bat_crit_t, CheckBox1}) fixed->setEnabled(false);
    column->addWidget(rc_lost_t);
    column->addWidget(rc_jit_t);
    column->addWidget(Indented(mis_int_t));
    column->addWidget(bat_low_t);
    column->addWidget(bat_crit_t);
    column->addWidget(Indented(CheckBox1));
    column->addWidget(autoland_t);
    return box;
}

QGroupBox* GeneralTab::BuildSensors() {
    auto* box = new QGroupBox("Receiver and sensors");
    auto* grid = new QGridLayout(box);
    ComboBox1 = MakeComboBox(box, "ComboBox1", Items(kReceiverTypes));
    ComboBox9 = MakeComboBox(box, "ComboBox9", Items(kImpactSensors));
    ComboBox10 = MakeComboBox(box, "ComboBox10", Items(kVibrationLevels),
                              "Select the estimated vibration level of your aircraft. Small - for "
                              "well balanced multirotor. Extreme for the gasoline engine.");
    CheckBox28 = MakeCheckBox(box, "CheckBox28", "Stop MAG auto-adjust");
    UpDown1 = MakeUpDown("UpDown1");
    UpDown2 = MakeUpDown("UpDown2");
    UpDown3 = MakeUpDown("UpDown3");
    Label35 = MakeLabel(box, "Label35", "0.0");
    Label38 = MakeLabel(box, "Label38", "0.0");
    Label39 = MakeLabel(box, "Label39", "0");
    // One slot serves all three boxes and rereads each of them, so it needs neither the new value
    // nor the sender.
    for (QSpinBox* updown : {UpDown1, UpDown2, UpDown3}) {
        connect(updown, &QSpinBox::valueChanged, this, &GeneralTab::ShowAdjustLabels);
    }
    AddRow(grid, "Receiver", ComboBox1);
    AddRow(grid, "Impact sensor", ComboBox9);
    AddRow(grid, "Board pitch adjust", UpDown1, Label35);
    AddRow(grid, "Board roll adjust", UpDown2, Label38);
    AddRow(grid, "Mag. declination", UpDown3, Label39);
    AddRow(grid, "Vibration level", ComboBox10);
    grid->addWidget(CheckBox28, grid->rowCount(), 0, 1, 3);

    auto* airspeed = new QGroupBox("Air Speed Sensor");
    auto* airspeed_row = new QHBoxLayout(airspeed);
    ComboBox11 = MakeComboBox(airspeed, "ComboBox11", Items(kAirspeedSensors));
    Button33 = MakeButton(airspeed, "Button33", "ZERO");
    airspeed_row->addWidget(ComboBox11, 1);
    airspeed_row->addWidget(Button33);
    OneShot(Button33, ConfigCommand(block::kZeroAirspeed));
    grid->addWidget(airspeed, grid->rowCount(), 0, 1, 3);

    // A combo box selects its first item when filled; -1 clears that, so the tab shows no setting
    // before the board has reported one. If Write is pressed in that state, the receiver and
    // impact sensor go out as 0, the vibration level as 1 and the airspeed sensor as 255.
    for (QComboBox* combo : {ComboBox1, ComboBox9, ComboBox10, ComboBox11}) {
        combo->setCurrentIndex(-1);
    }
    return box;
}

QGroupBox* GeneralTab::BuildFlightModes() {
    auto* box = new QGroupBox("Flight modes");
    auto* grid = new QGridLayout(box);
    ComboBox3 = MakeComboBox(box, "ComboBox3", Items(kModeChannels));
    fm_sel = MakeLabel(box, "fm_sel", "0");
    ComboBox2 = MakeComboBox(box, "ComboBox2", Items(kFlightModes));
    // Both boxes stay blank until their blocks arrive, for the same reason as the sensor boxes.
    ComboBox3->setCurrentIndex(-1);
    ComboBox2->setCurrentIndex(-1);
    // Only the user's choice sends; a received block sets the box silently.
    connect(ComboBox3, &QComboBox::activated, this, &GeneralTab::ComboBox3Change);
    // The activated signal also fires when the user picks the item already shown, so choosing the
    // same mode again resends it.
    connect(ComboBox2, &QComboBox::activated, this, &GeneralTab::ComboBox2Change);
    AddRow(grid, "Flight mode ch", ComboBox3);
    // The label in the middle is more than a display: ComboBox2Change reads the switch position
    // back from it.
    AddRow(grid, "Current fl.mode", fm_sel, ComboBox2);
    return box;
}

QGroupBox* GeneralTab::BuildCalibration() {
    auto* box = new QGroupBox("Calibration");
    auto* grid = new QGridLayout(box);
    Button3 = MakeButton(box, "Button3", "Neutral");
    Button29 = MakeButton(box, "Button29", "THR MIN", "Set current throttle as MIN");
    Button30 = MakeButton(box, "Button30", "THR MAX", "Set current throttle as MAX");
    Button28 = MakeButton(box, "Button28", "Raw display");
    OneShot(Button3, ConfigCommand(block::kStickNeutral));
    OneShot(Button29, ConfigCommand(block::kThrottleMin));
    OneShot(Button30, ConfigCommand(block::kThrottleMax));
    // The one command in this group that carries a data byte after its block id.
    OneShot(Button28, ConfigCommand(block::kRawSensors, {1}));
    grid->addWidget(new QLabel("All my TX sticks are"), 0, 0);
    grid->addWidget(Button3, 0, 1);
    grid->addWidget(Button29, 1, 0);
    grid->addWidget(Button30, 1, 1);
    grid->addWidget(Button28, 2, 0);

    auto* fuel = new QGroupBox("Fuel Level Sensor");
    auto* fuel_row = new QHBoxLayout(fuel);
    Button59 = MakeButton(fuel, "Button59", "Set Min");
    Button60 = MakeButton(fuel, "Button60", "Set Max");
    OneShot(Button59, ConfigCommand(block::kFuelMin));
    OneShot(Button60, ConfigCommand(block::kFuelMax));
    fuel_row->addWidget(Button59);
    fuel_row->addWidget(Button60);
    // Cells in this grid are numbered by hand, so a row added above has to move this one down.
    grid->addWidget(fuel, 3, 0, 1, 2);
    return box;
}

void GeneralTab::OneShot(QPushButton* button, const ConfigPacket& packet) {
    // The lambda keeps its own copy of the packet, because callers pass a temporary that is gone
    // long before the click.
    connect(button, &QPushButton::clicked, this, [this, packet] { Send(packet); });
}

std::vector<ConfigPacket> GeneralTab::OpeningRequests() const {
    // The mode switch block is not requested here or by Read; the tab shows it whenever a report
    // of it comes in.
    return {RequestConfigBlock(block::kGeneral), RequestConfigBlock(block::kModeChannel)};
}

void GeneralTab::Button1Click() {
    // The tracker block is requested too, though OnConfigBlock has no case for it: the window
    // hands each received block to every tab, so the reply can be shown elsewhere. Draining after
    // each packet lets waiting replies in before the next request goes out.
    const ConfigPacket requests[] = {RequestConfigBlock(block::kGeneral),
                                     RequestConfigBlock(block::kModeChannel),
                                     RequestConfigBlock(block::kTracker)};
    SendAndDrain(requests);
}

bool GeneralTab::ReadNumbers(TGeneralConfig& g) {
    // The table order decides which bad field is reported first. It need not follow the block
    // layout, since each entry names its own target.
    const std::pair<QLineEdit*, int32_t*> order[] = {
        {spd_t, &g.target_speed},      {circle_t, &g.circle_radius}, {safealt_t, &g.safe_altitude},
        {thrmax_t, &g.max_throttle},   {aspd_min, &g.airspeed_min},  {aspd_max, &g.airspeed_max},
        {Edit5, &g.battery_capacity},  {Edit16, &g.roll_limit},      {Edit17, &g.pitch_up_limit},
        {Edit18, &g.pitch_down_limit},
    };
    for (const auto& [edit, field] : order) {
        const std::string text = edit->text().toStdString();
        const std::optional<int32_t> v = ParseWholeNumber(text);
        if (!v) {
            ShowError(QString::fromStdString(NotIntegerText(text)));
            // Stops at the first bad field, so the user gets one error box. Fields before it are
            // already stored in g, and the caller must drop g on false.
            return false;
        }
        *field = *v;
    }
    return true;
}

void GeneralTab::Button2Click() {
    // Starts from defaults, not from the last report, so every setting has to be copied from its
    // control. A new field left out here would be sent with its default value.
    TGeneralConfig g;
    if (!ReadNumbers(g)) return;  // nothing is sent
    // The order is that of the TReturnConditions members, not of the screen: the battery boxes
    // come before mis_int_t. Those two are disabled but still read, so Write sends back the state
    // they show.
    g.rtb = {rc_lost_t->isChecked(),  rc_jit_t->isChecked(),  bat_low_t->isChecked(),
             bat_crit_t->isChecked(), mis_int_t->isChecked(), autoland_t->isChecked()};
    // An index of -1 is passed on as it is; the encoder chooses the byte for an empty selection.
    g.receiver_type = ComboBox1->currentIndex();
    g.impact_sensor = ComboBox9->currentIndex();
    g.pitch_adjust = UpDown1->value();
    g.roll_adjust = UpDown2->value();
    g.declination = UpDown3->value();
    g.vibration = ComboBox10->currentIndex();
    g.stop_mag_adjust = CheckBox28->isChecked();
    g.airspeed_sensor = ComboBox11->currentIndex();
    // Clamping happens inside the packet and does not touch the edits. A safe altitude typed as
    // 300 is sent as 50, while the edit keeps 300 until the next report.
    Send(GeneralBlockPacket(g));
}

void GeneralTab::ComboBox3Change() { Send(ModeChannelPacket(ComboBox3->currentIndex())); }

void GeneralTab::ComboBox2Change() {
    // The position is the one from the last switch report, or the initial 0 if none has come.
    // toInt() also gives 0 for text that is not a number.
    const uint8_t position = static_cast<uint8_t>(fm_sel->text().toInt());
    Send(ModeAssignPacket(position, ComboBox2->currentIndex()));
}

void GeneralTab::ShowAdjustLabels() {
    // Pitch and roll are positions in tenths, so 12 shows as "1.2"; the declination below is in
    // whole degrees and shown unscaled.
    Label35->setText(QString::fromStdString(TenthsText(UpDown1->value())));
    Label38->setText(QString::fromStdString(TenthsText(UpDown2->value())));
    Label39->setText(QString::number(UpDown3->value()));
}

// Overwrites whatever the user has typed but not yet written. It sends nothing, because the
// general settings leave only through Write.
void GeneralTab::ShowGeneral(const TGeneralConfig& g) {
    spd_t->setText(QString::number(g.target_speed));
    circle_t->setText(QString::number(g.circle_radius));
    rc_lost_t->setChecked(g.rtb.lost_control);
    rc_jit_t->setChecked(g.rtb.jittery_rc);
    bat_low_t->setChecked(g.rtb.battery_low);
    bat_crit_t->setChecked(g.rtb.battery_critical);
    mis_int_t->setChecked(g.rtb.interrupt_mission);
    autoland_t->setChecked(g.rtb.auto_land);
    SelectIndex(ComboBox1, g.receiver_type);
    SelectIndex(ComboBox9, g.impact_sensor);
    // The spin boxes keep the position within their range; the labels follow.
    UpDown1->setValue(g.pitch_adjust);
    UpDown2->setValue(g.roll_adjust);
    UpDown3->setValue(g.declination);
    // setValue() signals only when the value changes, so a report equal to the current positions
    // would leave the labels as they were without this call.
    ShowAdjustLabels();
    safealt_t->setText(QString::number(g.safe_altitude));
    SelectIndex(ComboBox10, g.vibration);
    CheckBox28->setChecked(g.stop_mag_adjust);
    SelectIndex(ComboBox11, g.airspeed_sensor);
    thrmax_t->setText(QString::number(g.max_throttle));
    aspd_min->setText(QString::number(g.airspeed_min));
    aspd_max->setText(QString::number(g.airspeed_max));
    Edit5->setText(QString::number(g.battery_capacity));
    Edit16->setText(QString::number(g.roll_limit));
    Edit17->setText(QString::number(g.pitch_up_limit));
    Edit18->setText(QString::number(g.pitch_down_limit));
}

void GeneralTab::OnConfigBlock(uint8_t block_id, Payload q) {
    switch (block_id) {
        case block::kGeneral:
            // A block too short to decode leaves every control unchanged instead of showing part
            // of it.
            if (const auto g = DecodeGeneral(q)) ShowGeneral(*g);
            break;
        case block::kModeChannel:
            // The check guards q[0]. Channel 4 selects index 0, "RC5".
            if (!q.empty()) SelectIndex(ComboBox3, ModeChannelIndex(q[0]));
            break;
        case block::kModeSwitch:
            if (const auto s = DecodeModeSwitch(q)) {
                // Label and box are set together because the user's next choice is sent for the
                // position in the label. A report of 2, 5 shows position 2 with "Return"; picking
                // "Auto" then sends 2, 6.
                fm_sel->setText(QString::number(s->position));
                SelectIndex(ComboBox2, s->mode);
            }
            break;
        // Blocks meant for other tabs arrive here as well and are ignored.
        default:
            break;
    }
}

}  // namespace sky::console
