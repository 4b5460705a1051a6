/*
 * Builds the page for the display, audio variometer, sound mixer, voltage and current calibration,
 * RSSI and camera, and turns its controls into configuration packets. The display, variometer and
 * mixer settings go both ways: they are requested when the window opens, OnConfigBlock puts the
 * replies into the controls, and the write buttons encode the controls again. The other groups
 * only send commands. The controls themselves hold the state, so a write sends whatever they show
 * at that moment. Each custom field's item selector depends on its group selector and must be
 * rebuilt whenever the group changes.
 */
#include "config/osd_sound_tab.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSlider>
#include <QVBoxLayout>

#include "base/decimal_text.h"
#include "config/general_config.h"
#include "config/sensor_commands.h"
#include "link/message_types.h"
#include "platform/widget_helpers.h"

namespace sky::console {
namespace {

// Each display check box and the field it stands for, in the order they are laid out.
struct DisplayItem {
    // Pointers to members let one table row serve for creating the box, reading it and filling it,
    // whichever tab or config object is at hand.
    QCheckBox* OsdSoundTab::*box;
    bool TOsdConfig::*field;
    const char* name;
    const char* caption;
};
// BuildOsd, OsdConfig and ShowOsd all loop over this table, so a new row is laid out, sent and
// shown without further code here. The row order sets only the layout; the bit positions are fixed
// in TOsdConfig.
constexpr DisplayItem kDisplayItems[] = {
    {&OsdSoundTab::CheckBox13, &TOsdConfig::ahi, "CheckBox13", "AHI"},
    {&OsdSoundTab::CheckBox9, &TOsdConfig::speed, "CheckBox9", "Speed"},
    {&OsdSoundTab::CheckBox10, &TOsdConfig::altitude, "CheckBox10", "Altitude"},
    {&OsdSoundTab::CheckBox14, &TOsdConfig::targets, "CheckBox14", "Targets"},
    {&OsdSoundTab::CheckBox11, &TOsdConfig::home_arrow, "CheckBox11", "Home arrow"},
    {&OsdSoundTab::CheckBox12, &TOsdConfig::coordinates, "CheckBox12", "Coordinates"},
    {&OsdSoundTab::CheckBox7, &TOsdConfig::timer, "CheckBox7", "Timer"},
    {&OsdSoundTab::CheckBox22, &TOsdConfig::rssi, "CheckBox22", "RSSI"},
    {&OsdSoundTab::CheckBox16, &TOsdConfig::variometer, "CheckBox16", "Variometer"},
    {&OsdSoundTab::CheckBox15, &TOsdConfig::vector, "CheckBox15", "Vector"},
    {&OsdSoundTab::CheckBox19, &TOsdConfig::shadow, "CheckBox19", "Shadow"},
    {&OsdSoundTab::CheckBox6, &TOsdConfig::battery, "CheckBox6", "Battery"},
    {&OsdSoundTab::CheckBox20, &TOsdConfig::invert_syn_in, "CheckBox20", "invert SYN_IN"},
    {&OsdSoundTab::CheckBox21, &TOsdConfig::ntsc, "CheckBox21", "NTSC"},
    {&OsdSoundTab::CheckBox23, &TOsdConfig::rpty, "CheckBox23", "RPTY"},
    {&OsdSoundTab::CheckBox26, &TOsdConfig::ahi_style_f16, "CheckBox26", "AHI style: F16/SU25"},
};

const char* const kCalibrationHint = "Enter the actual measured value and press Set";

// The range includes both ends, so a max of 4 gives five positions. A page step of 1 makes a click
// beside the handle move it a single position.
QSlider* MakeSlider(QWidget* parent, const char* name, int max) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(name);
    slider->setRange(0, max);
    slider->setPageStep(1);
    slider->setTickPosition(QSlider::TicksBelow);
    return slider;
}

}  // namespace

OsdSoundTab::OsdSoundTab(ConfigTabContext& context, QWidget* parent)
    : ConfigTab(context, "OsdSoundTab", parent) {
    Build();
}

void OsdSoundTab::Build() {
    auto* columns = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    left->addWidget(BuildOsd());
    // The stretch at the foot of each column takes the spare height, so the groups stay together
    // at the top.
    left->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(BuildVario());
    right->addWidget(BuildMixer());
    right->addWidget(BuildPower());
    right->addWidget(BuildRssiAndCamera());
    right->addStretch();
    columns->addLayout(left);
    columns->addLayout(right);
}

// Creates the display controls that OsdConfig and ShowOsd later use without a null check, so it
// has to run in the constructor, before any block can arrive.
QGroupBox* OsdSoundTab::BuildOsd() {
    auto* group = new QGroupBox("OSD Display", this);
    auto* grid = new QGridLayout(group);
    int i = 0;
    for (const DisplayItem& item : kDisplayItems) {
        this->*item.box = MakeCheckBox(group, item.name, item.caption);
        // Two boxes to a row: the sixth item has i = 5 and lands in row 2, column 1.
        grid->addWidget(this->*item.box, i / 2, i % 2);
        ++i;
    }
    // Rounds up to the first free row: 16 boxes give 17 / 2 = 8, and an odd 17 would give 9, below
    // the half-filled row.
    int row = (i + 1) / 2;
    ComboBox6 = MakeComboBox(group, "ComboBox6", ItemList(kOsdModes));
    ComboBox7 = MakeComboBox(group, "ComboBox7", ItemList(kModeChannels));
    // Until a block arrives or the user chooses, both stay unselected. Written like that, the mode
    // goes out as "OFF" and the channel as 15, past the end of its 0 to 13 list.
    for (QComboBox* box : {ComboBox6, ComboBox7}) box->setCurrentIndex(-1);
    grid->addWidget(ComboBox6, row, 0);
    grid->addWidget(ComboBox7, row++, 1);
    static const char* const kGroupNames[3] = {"cusbox11", "cusbox21", "cusbox31"};
    static const char* const kItemNames[3] = {"cusbox12", "cusbox22", "cusbox32"};
    for (int field = 0; field < 3; ++field) {
        grid->addWidget(new QLabel(QString("Custom %1").arg(field + 1), group), row++, 0, 1, 2);
        group_boxes[field] = MakeComboBox(group, kGroupNames[field], ItemList(kOsdGroups));
        // Starts with the list of group 0, matching the first entry of the group selector.
        item_boxes[field] = MakeComboBox(group, kItemNames[field], ItemList(OsdGroupItems(0)));
        grid->addWidget(group_boxes[field], row, 0);
        grid->addWidget(item_boxes[field], row++, 1);
        // The activated signal comes only from a choice by the user, not from setCurrentIndex, so
        // code that sets a group must call RebuildItems itself. The field number is captured by
        // value because the loop variable is gone when the signal fires.
        connect(group_boxes[field], &QComboBox::activated, this,
                [this, field] { CustomGroupChange(field); });
    }
    Button19 = MakeButton(group, "Button19", "Read");
    Button18 = MakeButton(group, "Button18", "Write");
    grid->addWidget(Button19, row, 0);
    grid->addWidget(Button18, row, 1);
    connect(Button19, &QPushButton::clicked, this, [this] { Button19Click(); });
    connect(Button18, &QPushButton::clicked, this, [this] { Button18Click(); });
    return group;
}

QGroupBox* OsdSoundTab::BuildVario() {
    auto* group = new QGroupBox("Variometer (audio)", this);
    CheckBox8 = MakeCheckBox(group, "CheckBox8", "Enabled");
    // Positions 0 to 4 stand for the labels below, 5 to 25 m/s in steps of 5, so position 2 means
    // 15.
    TrackBar3 = MakeSlider(group, "TrackBar3", 4);
    TrackBar4 = MakeSlider(group, "TrackBar4", 4);
    // The sensitivity is shown fixed at its top position, labelled 5. VarioConfig does not read it
    // and a received block does not move it.
    TrackBar4->setValue(4);
    TrackBar4->setEnabled(false);
    CheckBox18 = MakeCheckBox(group, "CheckBox18", "Use MS5611");
    CheckBox17 = MakeCheckBox(group, "CheckBox17", "Cut on throttle");
    CheckBox17->setChecked(true);
    Button22 = MakeButton(group, "Button22", "Set");
    auto* grid = new QGridLayout(group);
    grid->addWidget(CheckBox8, 0, 0);
    grid->addWidget(new QLabel("Range m/s", group), 1, 0);
    grid->addWidget(new QLabel("Sensitivity", group), 1, 1);
    grid->addWidget(TrackBar3, 2, 0);
    grid->addWidget(TrackBar4, 2, 1);
    grid->addWidget(new QLabel("5       10       15       20       25", group), 3, 0);
    grid->addWidget(new QLabel("1         2         3         4         5", group), 3, 1);
    grid->addWidget(CheckBox18, 4, 0);
    grid->addWidget(CheckBox17, 4, 1);
    grid->addWidget(Button22, 5, 1, Qt::AlignRight);
    connect(Button22, &QPushButton::clicked, this, [this] { Button22Click(); });
    return group;
}

QGroupBox* OsdSoundTab::BuildMixer() {
    auto* group = new QGroupBox("Sound Mixer", this);
    // Both volumes run from 0, labelled off, to 3, labelled max.
    TrackBar5 = MakeSlider(group, "TrackBar5", 3);
    TrackBar6 = MakeSlider(group, "TrackBar6", 3);
    Button23 = MakeButton(group, "Button23", "Set");
    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel("Voice", group), 0, 0);
    grid->addWidget(new QLabel("Variometer", group), 0, 1);
    grid->addWidget(TrackBar5, 1, 0);
    grid->addWidget(TrackBar6, 1, 1);
    grid->addWidget(new QLabel("off               max", group), 2, 0);
    grid->addWidget(new QLabel("off               max", group), 2, 1);
    grid->addWidget(Button23, 3, 1, Qt::AlignRight);
    connect(Button23, &QPushButton::clicked, this, [this] { Button23Click(); });
    return group;
}

QGroupBox* OsdSoundTab::BuildPower() {
    auto* group = new QGroupBox("Voltage & Current", this);
    auto* grid = new QGridLayout(group);
    // The double pointers address the tab's own member variables, so the loop below can store each
    // new widget in its member while it builds the row.
    struct Calibration {
        QLineEdit** edit;
        const char* edit_name;
        const char* initial;
        QPushButton** button;
        const char* button_name;
        const char* caption;
        uint8_t which;
    };
    const Calibration calibrations[] = {
        {&Edit6, "Edit6", "12.0", &Button4, "Button4", "Vbat1 adjust", sensor::kVbat1},
        {&Edit7, "Edit7", "12.0", &Button5, "Button5", "Vbat2 adjust", sensor::kVbat2},
        {&Edit8, "Edit8", "20.0", &Button6, "Button6", "Current adjust", sensor::kCurrent},
    };
    int row = 0;
    for (const Calibration& c : calibrations) {
        // The widget is kept in a local pointer as well as in the member, so the handler can
        // capture that pointer and read the box's text at the time of the click.
        auto* edit = *c.edit = new QLineEdit(c.initial, group);
        edit->setObjectName(c.edit_name);
        edit->setToolTip(kCalibrationHint);
        auto* button = *c.button = MakeButton(group, c.button_name, "Set", kCalibrationHint);
        grid->addWidget(new QLabel(c.caption, group), row, 0);
        grid->addWidget(edit, row, 1);
        grid->addWidget(button, row++, 2);
        // Copied out because c refers to a table that is destroyed when this method returns, while
        // the handler lives as long as the button.
        const uint8_t which = c.which;
        connect(button, &QPushButton::clicked, this,
                [this, which, edit] { SendCalibration(which, edit); });
    }
    Button8 = MakeButton(group, "Button8", "ZERO", "Set the current readings to zero");
    Button25 = MakeButton(group, "Button25", "Display on/off", "Toggle current display on/off");
    ComboBox8 = MakeComboBox(group, "ComboBox8", ItemList(kCurrentRanges));
    ComboBox8->setCurrentIndex(-1);
    Button20 = MakeButton(group, "Button20", "Set", "Set the range of the current sensor");
    Button7 = MakeButton(group, "Button7", "Reset all");
    grid->addWidget(Button8, row, 0);
    grid->addWidget(Button25, row++, 1, 1, 2);
    grid->addWidget(new QLabel("or set Range", group), row, 0);
    grid->addWidget(ComboBox8, row, 1);
    grid->addWidget(Button20, row++, 2);
    grid->addWidget(Button7, row, 2);

    // ZERO, the display toggle and Reset all share one block id and differ only in the command
    // byte that follows it.
    connect(Button8, &QPushButton::clicked, this,
            [this] { Send(ConfigCommand(block::kSensorSettings, {sensor::kZeroCurrent})); });
    connect(Button25, &QPushButton::clicked, this, [this] {
        Send(ConfigCommand(block::kSensorSettings, {sensor::kToggleCurrentDisplay}));
    });
    // The index is read at the click, not when the button is built, and nothing is sent if
    // CurrentRangePacket gives no packet for it.
    connect(Button20, &QPushButton::clicked, this, [this] {
        if (auto packet = CurrentRangePacket(ComboBox8->currentIndex())) Send(*packet);
    });
    connect(Button7, &QPushButton::clicked, this,
            [this] { Send(ConfigCommand(block::kSensorSettings, {sensor::kResetAll})); });
    return group;
}

QWidget* OsdSoundTab::BuildRssiAndCamera() {
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    auto* rssi = new QGroupBox("RSSI", box);
    Button34 = MakeButton(rssi, "Button34", "Set Min");
    Button35 = MakeButton(rssi, "Button35", "Set Max");
    auto* rssi_row = new QHBoxLayout(rssi);
    rssi_row->addWidget(Button34);
    rssi_row->addWidget(Button35);
    auto* camera = new QGroupBox("Camera Adjustment", box);
    Button26 = MakeButton(camera, "Button26", "Out");
    Button27 = MakeButton(camera, "Button27", "In");
    Button31 = MakeButton(camera, "Button31", "Up");
    Button32 = MakeButton(camera, "Button32", "Down");
    auto* grid = new QGridLayout(camera);
    grid->addWidget(new QLabel("Zoom (FOV)", camera), 0, 0);
    grid->addWidget(Button26, 0, 1);
    grid->addWidget(Button27, 0, 2);
    grid->addWidget(new QLabel("AHI shift", camera), 1, 0);
    grid->addWidget(Button31, 1, 1);
    grid->addWidget(Button32, 1, 2);
    row->addWidget(rssi);
    row->addWidget(camera);

    // The table copies the pointer values, so it has to come after the six buttons are made. These
    // commands carry no data: the block id alone says what to do.
    const std::pair<QPushButton*, uint8_t> commands[] = {
        {Button34, block::kRssiMin},  {Button35, block::kRssiMax},  {Button26, block::kCameraOut},
        {Button27, block::kCameraIn}, {Button31, block::kCameraUp}, {Button32, block::kCameraDown}};
    for (auto [button, id] : commands) {
        connect(button, &QPushButton::clicked, this, [this, id] { Send(ConfigCommand(id)); });
    }
    return box;
}

// These are the three blocks OnConfigBlock handles; a block added to one list needs its
// counterpart in the other to be shown.
std::vector<ConfigPacket> OsdSoundTab::OpeningRequests() const {
    return {RequestConfigBlock(block::kOsdDisplay), RequestConfigBlock(block::kVario),
            RequestConfigBlock(block::kSoundMixer)};
}

// Puts the three custom fields back to "=off=", dropping what they showed before; the next display
// block received fills them again. The other controls keep their values.
void OsdSoundTab::WindowShown() {
    for (int field = 0; field < 3; ++field) {
        group_boxes[field]->clear();
        group_boxes[field]->addItems(ItemList(kOsdGroups));
        group_boxes[field]->setCurrentIndex(0);
        // Needed here because setting the group from code does not emit activated; without it the
        // items of the earlier group would stay in the list.
        RebuildItems(field);
    }
}

void OsdSoundTab::CustomGroupChange(int field) { RebuildItems(field); }

void OsdSoundTab::RebuildItems(int field) {
    QComboBox* items = item_boxes[field];
    // Read before clear(), which empties the list and loses the selection.
    const int remembered = items->currentIndex();
    // With no group selected the index is -1, which gives the one-entry "=off=" list.
    const std::vector<std::string>& list = OsdGroupItems(group_boxes[field]->currentIndex());
    items->clear();
    items->addItems(ItemList(list));
    // The position is kept, not the meaning: item 5 of "Flight" ("Power: W") becomes item 5 of
    // "Climb" ("Glide time: h:m:s"), while item 6 does not fit the 6 entries and becomes 0.
    items->setCurrentIndex(KeptOsdItem(remembered, list.size()));
}

// Takes the selectors as they stand, so an empty selection goes into the config as -1 and is left
// to Encode to mask.
TOsdConfig OsdSoundTab::OsdConfig() const {
    TOsdConfig config;
    for (const DisplayItem& item : kDisplayItems)
        config.*item.field = (this->*item.box)->isChecked();
    config.osd_mode = ComboBox6->currentIndex();
    config.switch_channel = ComboBox7->currentIndex();
    for (int field = 0; field < 3; ++field) {
        config.custom[field] = {group_boxes[field]->currentIndex(),
                                item_boxes[field]->currentIndex()};
    }
    return config;
}

TVarioConfig OsdSoundTab::VarioConfig() const {
    return {CheckBox8->isChecked(), TrackBar3->value(), CheckBox18->isChecked(),
            CheckBox17->isChecked()};
}

TSoundMixer OsdSoundTab::SoundMixer() const { return {TrackBar5->value(), TrackBar6->value()}; }

// Only asks for the block; the controls change later, when the reply reaches OnConfigBlock.
void OsdSoundTab::Button19Click() { Send(RequestConfigBlock(block::kOsdDisplay)); }

// Sends the whole block, not just what was changed, so controls that were never filled from the
// board overwrite its settings too.
void OsdSoundTab::Button18Click() { Send(ConfigCommand(block::kOsdDisplay, OsdConfig().Encode())); }

void OsdSoundTab::Button22Click() { Send(ConfigCommand(block::kVario, VarioConfig().Encode())); }

void OsdSoundTab::Button23Click() {
    Send(ConfigCommand(block::kSoundMixer, SoundMixer().Encode()));
}

// Sends the typed reading for the input given by which. Text that CalibrationPacket rejects sends
// nothing: the user gets an error quoting the same text, and the focus returns to that box for
// correction.
void OsdSoundTab::SendCalibration(uint8_t which, QLineEdit* edit) {
    const std::string text = edit->text().toStdString();
    if (auto packet = CalibrationPacket(which, text)) {
        Send(*packet);
    } else {
        ShowError(QString::fromStdString(NotDecimalText(text)));
        edit->setFocus();
    }
}

// Fills the controls from a received block. One that fails to decode, such as a display block
// under six bytes, leaves them untouched, and other ids are ignored. Filling never sends anything
// back, since the send handlers hang on button clicks alone.
void OsdSoundTab::OnConfigBlock(uint8_t block_id, Payload q) {
    switch (block_id) {
        case block::kOsdDisplay:
            if (auto config = TOsdConfig::Decode(q)) ShowOsd(*config);
            return;
        case block::kVario:
            if (auto vario = TVarioConfig::Decode(q)) {
                CheckBox8->setChecked(vario->enabled);
                // The slider limits what it is given to its own range, so a value above 4 would
                // show as 4 and be written back as 4.
                TrackBar3->setValue(vario->range);
                CheckBox18->setChecked(vario->use_ms5611);
                CheckBox17->setChecked(vario->cut_on_throttle);
            }
            return;
        case block::kSoundMixer:
            if (auto mixer = TSoundMixer::Decode(q)) {
                TrackBar5->setValue(mixer->voice);
                TrackBar6->setValue(mixer->variometer);
            }
            return;
        default:
            return;
    }
}

// Reverse of OsdConfig: spreads a decoded block over the check boxes and selectors.
void OsdSoundTab::ShowOsd(const TOsdConfig& config) {
    for (const DisplayItem& item : kDisplayItems) (this->*item.box)->setChecked(config.*item.field);
    SelectIndex(ComboBox6, config.osd_mode);
    SelectIndex(ComboBox7, config.switch_channel);
    for (int field = 0; field < 3; ++field) {
        SelectIndex(group_boxes[field], config.custom[field].group);
        // The order matters: the group picks the list, the rebuild loads it, and only then can the
        // item be selected. For group 4, item 6, the rebuild loads the seven "Nav" entries and the
        // last, "Wind hdg: deg", is chosen. With the item set first, it would be looked up in the
        // old group's list.
        RebuildItems(field);
        SelectIndex(item_boxes[field], config.custom[field].item);
    }
}

}  // namespace sky::console
