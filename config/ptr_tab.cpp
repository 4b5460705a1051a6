/*
 * Keeps the tab's widgets and the mount blocks held in link().config in step. An axis button reads
 * the kept block, changes one field and hands it to SendAxis, which stores it, updates the labels
 * and sends it, so the other fields go back unchanged. In the other direction, a reported control
 * or axis piece makes Refresh reload the controls from the kept blocks, while a status report goes
 * straight to its labels. Slider moves leave the blocks alone and send live positions, limited by
 * a tick flag in the link's shared flags.
 */
#include "config/ptr_tab.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "base/decimal_text.h"
#include "platform/track_bar.h"
#include "platform/widget_helpers.h"

namespace sky::console {
namespace {

// Slider positions run from -1000 to 1000, so the casts to int16_t in the click handlers lose
// nothing.
constexpr int kTravel = 1000;

// Get and Edit both take this key, so reads and writes of a piece reach the same kept block.
constexpr BlockKey Piece(int piece) { return {BlockFamily::kCamera, static_cast<uint8_t>(piece)}; }

QString Text(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

PtrTab::PtrTab(ConfigTabContext& context, QWidget* parent) : ConfigTab(context, "PtrTab", parent) {
    Build();
}

void PtrTab::Build() {
    // BuildAxis picks these names by position, so swapping two entries would give a control the
    // object name of another. The rows run pan, tilt, roll because the row index is also the
    // offset from the first axis piece.
    static constexpr AxisNames kNames[ptr::kAxes] = {
        {"PAN",
         {"TrackBar7", "Button42", "Button43", "Button44", "Button45", "Button46", "CheckBox24",
          "Label49", "Label50", "Label68", "Label73", "Label51"}},
        {"TILT",
         {"TrackBar8", "Button47", "Button48", "Button49", "Button50", "Button51", "CheckBox25",
          "Label74", "Label75", "Label77", "Label79", "Label76"}},
        {"ROLL",
         {"TrackBar9", "Button52", "Button53", "Button54", "Button55", "Button56", "CheckBox31",
          "Label80", "Label81", "Label83", "Label85", "Label82"}},
    };
    auto* page = new QVBoxLayout(this);
    page->addWidget(BuildControls());
    for (int axis = 0; axis < ptr::kAxes; ++axis) page->addWidget(BuildAxis(axis, kNames[axis]));
    auto* status = new QHBoxLayout;
    Label92 = MakeLabel(this, "Label92", "0.0");
    Label93 = MakeLabel(this, "Label93", "0.0");
    status->addWidget(new QLabel("Pan angle", this));
    status->addWidget(Label92);
    status->addWidget(new QLabel("Tilt angle", this));
    status->addWidget(Label93);
    status->addStretch();
    page->addLayout(status);
    page->addStretch();
}

QGroupBox* PtrTab::BuildControls() {
    auto* group = new QGroupBox("Controls", this);
    const QStringList channels = ItemList(kPtrChannels);
    ComboBox12 = MakeComboBox(group, "ComboBox12", channels);
    ComboBox13 = MakeComboBox(group, "ComboBox13", channels);
    CheckBox32 = MakeCheckBox(group, "CheckBox32", "");
    CheckBox33 = MakeCheckBox(group, "CheckBox33", "");
    Edit1 = new QLineEdit(group);
    Edit1->setObjectName("Edit1");
    Edit2 = new QLineEdit(group);
    Edit2->setObjectName("Edit2");
    ComboBox14 = MakeComboBox(group, "ComboBox14", ItemList(kPtrModes));
    ComboBox15 = MakeComboBox(group, "ComboBox15", ItemList(kPtrDiffSpeeds));
    Button57 = MakeButton(group, "Button57", "Save CTRL");
    Button58 = MakeButton(group, "Button58", "Reset ALL");

    auto* grid = new QGridLayout(group);
    // Headings start at column 1, as column 0 holds the row names "Pan" and "Tilt".
    int column = 1;
    for (const char* heading : {"Channel", "Inverted", "Gain %"})
        grid->addWidget(new QLabel(heading, group), 0, column++);
    grid->addWidget(new QLabel("Pan", group), 1, 0);
    grid->addWidget(ComboBox12, 1, 1);
    grid->addWidget(CheckBox32, 1, 2);
    grid->addWidget(Edit1, 1, 3);
    grid->addWidget(new QLabel("Tilt", group), 2, 0);
    grid->addWidget(ComboBox13, 2, 1);
    grid->addWidget(CheckBox33, 2, 2);
    grid->addWidget(Edit2, 2, 3);
    grid->addWidget(new QLabel("Default PTR mode", group), 0, 4);
    grid->addWidget(ComboBox14, 0, 5);
    grid->addWidget(new QLabel("Diff. speed", group), 1, 4);
    grid->addWidget(ComboBox15, 1, 5);
    grid->addWidget(Button57, 2, 4);
    grid->addWidget(Button58, 2, 5);

    connect(Button57, &QPushButton::clicked, this, [this] { Button57Click(); });
    connect(Button58, &QPushButton::clicked, this, [this] { Button58Click(); });
    return group;
}

QGroupBox* PtrTab::BuildAxis(int axis, const AxisNames& names) {
    auto* group = new QGroupBox(names.title, this);
    AxisControls& c = axes[static_cast<size_t>(axis)];
    c.slider = new TTrackBar(-kTravel, kTravel, group);
    c.slider->setObjectName(names.names[0]);
    c.lower_stop = MakeButton(group, names.names[1], "stop");
    c.upper_stop = MakeButton(group, names.names[2], "stop");
    c.neutral = MakeButton(group, names.names[3], "neutral");
    c.deg45 = MakeButton(group, names.names[4], "45");
    c.deg90 = MakeButton(group, names.names[5], "90");
    c.invert = MakeCheckBox(group, names.names[6], "Invert axis");
    c.lower_label = MakeLabel(group, names.names[7], "-1000");
    c.upper_label = MakeLabel(group, names.names[8], "1000");
    c.neutral_label = MakeLabel(group, names.names[9], "0");
    c.gain_label = MakeLabel(group, names.names[10], "1.00000");
    c.status_label = MakeLabel(group, names.names[11], "0");

    auto* grid = new QGridLayout(group);
    grid->addWidget(c.slider, 0, 0, 1, 7);
    grid->addWidget(c.lower_stop, 1, 0);
    grid->addWidget(c.lower_label, 1, 1);
    grid->addWidget(c.neutral, 1, 3);
    grid->addWidget(c.neutral_label, 1, 4);
    grid->addWidget(c.upper_label, 1, 5, Qt::AlignRight);
    grid->addWidget(c.upper_stop, 1, 6);
    grid->addWidget(c.deg45, 2, 0);
    grid->addWidget(c.deg90, 2, 1);
    grid->addWidget(new QLabel("Gain", group), 2, 2, Qt::AlignRight);
    grid->addWidget(c.gain_label, 2, 3);
    grid->addWidget(c.invert, 2, 4);
    grid->addWidget(c.status_label, 2, 6, Qt::AlignRight);

    // The handlers capture the axis number by value and look the controls up in `axes` when they
    // run, so nothing refers to the local `c` after this method returns.
    connect(c.lower_stop, &QPushButton::clicked, this, [this, axis] { StopClick(axis, false); });
    connect(c.upper_stop, &QPushButton::clicked, this, [this, axis] { StopClick(axis, true); });
    connect(c.neutral, &QPushButton::clicked, this, [this, axis] { NeutralClick(axis); });
    connect(c.deg45, &QPushButton::clicked, this, [this, axis] { AngleClick(axis, 45); });
    connect(c.deg90, &QPushButton::clicked, this, [this, axis] { AngleClick(axis, 90); });
    // A box set from a reported block runs its handler, as a click would.
    connect(c.invert, &QCheckBox::toggled, this, [this, axis] { InvertClick(axis); });
    connect(c.slider, &QSlider::valueChanged, this, [this] { TrackBarChange(); });
    return group;
}

std::vector<ConfigPacket> PtrTab::OpeningRequests() const { return {RequestCameraReport()}; }

// The result of Decode is used without a test, so the kept block must hold at least
// TPtrControl::kSize bytes. Axis() relies on the same for its eight.
TPtrControl PtrTab::Control() { return *TPtrControl::Decode(link().config.Get(Piece(0))); }

TPtrAxis PtrTab::Axis(int axis) {
    return *TPtrAxis::Decode(link().config.Get(Piece(ptr::kFirstAxisPiece + axis)));
}

// The control block is built from the widgets alone, unlike the axis blocks, which start from the
// kept copy. Nothing is stored or sent until both gains have parsed, so a bad tilt gain also holds
// back a valid pan gain and leaves the kept block as it was.
void PtrTab::Button57Click() {
    TPtrControl control;
    control.pan_channel = ComboBox12->currentIndex();
    control.tilt_channel = ComboBox13->currentIndex();
    control.pan_inverted = CheckBox32->isChecked();
    control.tilt_inverted = CheckBox33->isChecked();
    for (auto [edit, gain] : {std::pair{Edit1, &control.pan_gain}, {Edit2, &control.tilt_gain}}) {
        const std::string text = edit->text().toStdString();
        const std::optional<int32_t> value = ParseWholeNumber(text);
        if (!value) {
            ShowError(Text(NotIntegerText(text)));
            edit->setFocus();
            return;
        }
        *gain = static_cast<uint8_t>(*value);
    }
    control.mode = ComboBox14->currentIndex();
    control.diff_speed = ComboBox15->currentIndex();
    const auto bytes = control.Encode();
    // The kept copy is updated along with the send. Otherwise the next Refresh, which any axis
    // piece can trigger, would put the old values back into the controls.
    std::copy(bytes.begin(), bytes.end(), link().config.Edit(Piece(0)).begin());
    Send(PtrControlPacket(control));
}

// Neither the kept blocks nor the controls change here; the controls follow once a control or axis
// piece arrives through OnCameraPiece.
void PtrTab::Button58Click() { Send(PtrResetAllPacket()); }

void PtrTab::StopClick(int axis, bool upper) {
    TPtrAxis block = Axis(axis);
    (upper ? block.upper : block.lower) = static_cast<int16_t>(axes[axis].slider->value());
    SendAxis(axis, block);
}

void PtrTab::NeutralClick(int axis) {
    TPtrAxis block = Axis(axis);
    block.neutral = static_cast<int16_t>(axes[axis].slider->value());
    SendAxis(axis, block);
}

void PtrTab::AngleClick(int axis, int degrees) {
    TPtrAxis block = Axis(axis);
    // The offset is measured from the kept neutral, so neutral has to be set first; moving it
    // later does not recompute the gain. With neutral 0 and the slider at 450, "45" stores 1000,
    // shown as "1". SetGain keeps the inversion bit.
    block.SetGain(GainForAngle(axes[axis].slider->value(), block.neutral, degrees));
    SendAxis(axis, block);
}

// Also runs when Refresh changes the box. The kept block then already has that inversion state, so
// the block sent equals the one just reported.
void PtrTab::InvertClick(int axis) {
    TPtrAxis block = Axis(axis);
    block.SetInverted(axes[axis].invert->isChecked());
    SendAxis(axis, block);
}

void PtrTab::SendAxis(int axis, const TPtrAxis& block) {
    const auto bytes = block.Encode();
    // Stored before sending, so a second click that comes before any report from the board builds
    // on the first one instead of undoing it.
    std::copy(bytes.begin(), bytes.end(),
              link().config.Edit(Piece(ptr::kFirstAxisPiece + axis)).begin());
    ShowAxisValues(axis, block);
    Send(PtrAxisPacket(axis, block));
}

void PtrTab::TrackBarChange() {
    TLinkFlags& flags = link().flags;
    if (!flags.ConfigTickFlag) return;  // at most one send per 100 ms tick
    // Moves that come before the flag is set again are dropped, not queued.
    flags.ConfigTickFlag = false;
    // The packet has a slot for each axis, so moving one slider also sends the current positions
    // of the other two.
    Send(PtrPositionsPacket(axes[0].slider->value(), axes[1].slider->value(),
                            axes[2].slider->value()));
}

void PtrTab::OnCameraPiece(uint8_t piece, Payload bytes) {
    if (piece == ptr::kStatusPiece) {
        // A status report that is too short is ignored and the labels keep their last values.
        if (auto status = TPtrStatus::Decode(bytes)) ShowStatus(*status);
    } else if (piece <= ptr::kFirstAxisPiece + ptr::kAxes - 1) {
        // Refresh reads the kept blocks rather than `bytes`, so the piece must already be in
        // link().config when this method is called. Pieces above 3, other than the status piece,
        // are ignored.
        Refresh();
    }
}

// Reloads all four blocks whichever piece arrived, so text typed into the gain boxes but not yet
// saved is replaced.
void PtrTab::Refresh() {
    const TPtrControl control = Control();
    SelectIndex(ComboBox12, control.pan_channel);
    SelectIndex(ComboBox13, control.tilt_channel);
    CheckBox32->setChecked(control.pan_inverted);
    CheckBox33->setChecked(control.tilt_inverted);
    Edit1->setText(QString::number(control.pan_gain));
    Edit2->setText(QString::number(control.tilt_gain));
    SelectIndex(ComboBox15, control.diff_speed);
    SelectIndex(ComboBox14, control.mode);
    for (int axis = 0; axis < ptr::kAxes; ++axis) {
        const TPtrAxis block = Axis(axis);
        // If the box below changes state, InvertClick runs inside this loop and calls
        // ShowAxisValues again with the same block. It ends there, because setting a box to the
        // state it already has emits no signal.
        ShowAxisValues(axis, block);
        // A box that changes state sends its axis block back.
        axes[axis].invert->setChecked(block.inverted());
    }
}

void PtrTab::ShowAxisValues(int axis, const TPtrAxis& block) {
    AxisControls& c = axes[static_cast<size_t>(axis)];
    c.lower_label->setText(QString::number(block.lower));
    c.neutral_label->setText(QString::number(block.neutral));
    c.upper_label->setText(QString::number(block.upper));
    c.gain_label->setText(Text(GainText(block.gain_word)));
    // The slider receives only the two stops as its selection; its position is not loaded from the
    // block.
    c.slider->SetSelection(block.lower, block.upper);
}

// Only pan and tilt have an angle, scaled from tenths; the per-axis values, roll included, are
// shown as the plain integers received.
void PtrTab::ShowStatus(const TPtrStatus& status) {
    Label92->setText(Text(AngleText(status.pan_angle)));
    Label93->setText(Text(AngleText(status.tilt_angle)));
    for (int axis = 0; axis < ptr::kAxes; ++axis)
        axes[axis].status_label->setText(QString::number(status.value[axis]));
}

}  // namespace sky::console
