/*
 * Shows the tracker block in widgets and turns user actions into packets. Edits start from the
 * link's stored copy, change part of it, store it again and send the whole block; the AAT reset
 * replaces it outright. Slider moves bypass the block and send only the live position. Reports
 * from the board come in through OnConfigBlock, which updates the widgets and may send the flags
 * back through the check box handler.
 */
#include "config/tracker_tab.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <utility>

#include "link/message_types.h"
#include "platform/track_bar.h"
#include "platform/widget_helpers.h"

namespace sky::console {
namespace {

constexpr BlockKey kTrackerKey{BlockFamily::kConfig, block::kTracker};
// Slider travel either side of centre; it has to stay within a signed byte, because SET stores the
// slider value in one.
constexpr int kTravel = 110;

}  // namespace

TrackerTab::TrackerTab(ConfigTabContext& context, QWidget* parent)
    : ConfigTab(context, "TrackerTab", parent) {
    Build();
}

void TrackerTab::Build() {
    auto* setup = new QGroupBox("Active Antenna Tracker Setup", this);
    TrackBar1 = new TTrackBar(-kTravel, kTravel, setup);
    TrackBar1->setObjectName("TrackBar1");
    TrackBar2 = new TTrackBar(-kTravel, kTravel, setup);
    TrackBar2->setObjectName("TrackBar2");
    // Placeholder limits until a report brings the stored ones; they equal the limits that
    // AatReset writes.
    for (TTrackBar* bar : {TrackBar1, TrackBar2}) bar->SetSelection(-50, 50);

    auto* action = new QGroupBox("Action", setup);
    ComboBox4 = MakeComboBox(action, "ComboBox4", ItemList(kTrackerReferences));
    Button9 = MakeButton(action, "Button9", "SET");
    Button10 = MakeButton(action, "Button10", "GOTO");
    auto* action_row = new QHBoxLayout(action);
    action_row->addWidget(ComboBox4);
    action_row->addWidget(Button9);
    action_row->addWidget(Button10);

    auto* speed = new QGroupBox("Speed and Reverse", setup);
    ComboBox5 = MakeComboBox(speed, "ComboBox5", ItemList(kTrackerSpeeds));
    CheckBox2 = MakeCheckBox(speed, "CheckBox2", "Pan Rev");
    CheckBox3 = MakeCheckBox(speed, "CheckBox3", "Tilt  Rev");
    auto* speed_row = new QHBoxLayout(speed);
    speed_row->addWidget(ComboBox5);
    speed_row->addWidget(new QLabel("DPS", speed));
    speed_row->addWidget(CheckBox2);
    speed_row->addWidget(CheckBox3);

    Button11 = MakeButton(setup, "Button11", "AAT Reset");
    CheckBox27 = MakeCheckBox(setup, "CheckBox27", "Tracking Enabled");

    auto* grid = new QGridLayout(setup);
    grid->addWidget(new QLabel("CCW <-------------------- PAN --------------------> CW", setup), 0,
                    0, 1, 2, Qt::AlignHCenter);
    grid->addWidget(TrackBar1, 1, 0, 1, 2);
    grid->addWidget(new QLabel("DOWN <-------------------- TILT --------------------> UP", setup),
                    2, 0, 1, 2, Qt::AlignHCenter);
    grid->addWidget(TrackBar2, 3, 0, 1, 2);
    grid->addWidget(action, 4, 0);
    grid->addWidget(speed, 4, 1);
    grid->addWidget(Button11, 5, 0, Qt::AlignLeft);
    grid->addWidget(CheckBox27, 5, 1, Qt::AlignLeft);

    auto* page = new QVBoxLayout(this);
    page->addWidget(setup);
    page->addStretch();

    connect(Button9, &QPushButton::clicked, this, [this] { Button9Click(); });
    connect(Button10, &QPushButton::clicked, this, [this] { Button10Click(); });
    connect(Button11, &QPushButton::clicked, this, [this] { Button11Click(); });
    // This fires for moves made in code too, which is how GOTO's setValue reaches the board.
    for (TTrackBar* bar : {TrackBar1, TrackBar2})
        connect(bar, &QSlider::valueChanged, this, [this] { TrackBarChange(); });
    // A speed set from a reported block sends nothing; only the user's choice does.
    connect(ComboBox5, &QComboBox::activated, this, [this] { ComboBox5Change(); });
    // A box set from a reported block runs its handler, as a click would.
    for (QCheckBox* box : {CheckBox2, CheckBox3, CheckBox27})
        connect(box, &QCheckBox::toggled, this, [this] { CheckBoxClick(); });
}

std::vector<ConfigPacket> TrackerTab::OpeningRequests() const {
    return {RequestConfigBlock(block::kTracker)};
}

void TrackerTab::WindowShown() { ComboBox4->setCurrentIndex(0); }

// The result is dereferenced unchecked, so the link's copy must hold at least kSize bytes.
TTrackerConfig TrackerTab::Block() {
    return *TTrackerConfig::Decode(link().config.Get(kTrackerKey));
}

void TrackerTab::Store(const TTrackerConfig& config) {
    const auto bytes = config.Encode();
    std::copy(bytes.begin(), bytes.end(), link().config.Edit(kTrackerKey).begin());
}

// Storing comes first so that the next edit, which starts from Block(), builds on this one without
// waiting for the board to report it.
void TrackerTab::SendBlock(const TTrackerConfig& config) {
    Store(config);
    Send(TrackerBlockPacket(config));
}

void TrackerTab::Button9Click() {
    TTrackerConfig config = Block();
    // Both slider values are passed and the reference picks one: with TILT MAX selected, only the
    // tilt value is stored, in reference[6]. Flags and speed go out as the link holds them, not as
    // the widgets show them.
    StoreTrackerReference(config, ComboBox4->currentIndex(), TrackBar1->value(),
                          TrackBar2->value());
    SendBlock(config);
}

void TrackerTab::Button10Click() {
    const int ref = ComboBox4->currentIndex();
    if (IsReference(ref)) {
        // A slider that moves sends the live position itself.
        TTrackBar* bar = IsPanReference(ref) ? TrackBar1 : TrackBar2;
        // Moves one axis only; the other slider keeps its value and is sent along with it.
        bar->setValue(Block().reference[static_cast<size_t>(ref)]);
    }
    // A slider already at the reference emits no valueChanged, so without this call GOTO would
    // send nothing in that case. It also sends the current position when no reference is selected.
    TrackBarChange();
}

// Replaces every byte, including speed index 0 and a last byte of 0. The widgets are not touched
// here; they follow when a block is next reported.
void TrackerTab::Button11Click() { SendBlock(TTrackerConfig::AatReset()); }

void TrackerTab::TrackBarChange() {
    Send(TrackerPositionPacket(TrackBar1->value(), TrackBar2->value()));
}

void TrackerTab::ComboBox5Change() {
    if (Guarded()) return;
    TTrackerConfig config = Block();
    // The flags are taken from the boxes here as well, so a speed change also writes whatever the
    // boxes show.
    config.SetFlags(CheckBox2->isChecked(), CheckBox3->isChecked(), CheckBox27->isChecked());
    config.speed = static_cast<uint8_t>(ComboBox5->currentIndex());
    SendBlock(config);
}

// The speed comes from the stored block and not from ComboBox5. OnConfigBlock depends on this,
// since it calls here before it has updated that selector.
void TrackerTab::CheckBoxClick() {
    if (Guarded()) return;
    TTrackerConfig config = Block();
    config.SetFlags(CheckBox2->isChecked(), CheckBox3->isChecked(), CheckBox27->isChecked());
    SendBlock(config);
}

void TrackerTab::OnConfigBlock(uint8_t block_id, Payload q) {
    if (block_id != block::kTracker) return;
    const std::optional<TTrackerConfig> config = TTrackerConfig::Decode(q);
    if (!config) return;
    // The link has stored the block. All boxes take the report before one
    // write-back, so the board never gets a mix of old and reported flags.
    bool changed = false;
    for (auto [box, on] : {std::pair{CheckBox2, config->pan_reversed()},
                           std::pair{CheckBox27, config->tracking_enabled()},
                           std::pair{CheckBox3, config->tilt_reversed()}}) {
        if (box->isChecked() == on) continue;
        // Without the blocker, each setChecked would run CheckBoxClick while the later boxes still
        // show their old state. If the boxes are clear and 0x81 is reported, Pan Rev and Tracking
        // Enabled get ticked silently, then one block with 0x81 follows.
        const QSignalBlocker quiet(box);
        box->setChecked(on);
        changed = true;
    }
    // Called by hand because the signals were blocked. The echo guard still applies: while it is
    // armed, the boxes change but nothing is sent.
    if (changed) CheckBoxClick();
    // Only the marked range between the stored limits moves. Setting the slider's value instead
    // would send a position and drive the tracker.
    TrackBar1->SetSelection(config->reference[tracker::kPanMin],
                            config->reference[tracker::kPanMax]);
    TrackBar2->SetSelection(config->reference[tracker::kTiltMin],
                            config->reference[tracker::kTiltMax]);
    SelectIndex(ComboBox5, config->speed);
}

}  // namespace sky::console
