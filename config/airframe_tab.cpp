/*
 * Runs the tab that shows and edits the airframe. The link's stored block is the working copy:
 * board replies, presets and loaded files change those bytes and Refresh redraws the controls from
 * them, while Validate goes the other way, checking the controls and writing them into the block.
 * Write, Trims Wr and Save call Validate first, so what they send or save includes the latest
 * edits. Build creates the widgets both directions use, so the constructor runs it before
 * returning.
 */
#include "config/airframe_tab.h"

#include <QButtonGroup>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QSlider>
#include <QTableWidget>
#include <QVBoxLayout>

#include "config/airframe_file.h"
#include "config/airframe_presets.h"
#include "link/message_types.h"
#include "platform/dialog_owner.h"
#include "platform/save_dialog.h"
#include "platform/widget_helpers.h"

namespace sky::console {
namespace {

constexpr BlockKey kAirframeKey{BlockFamily::kConfig, block::kAirframe};
constexpr BlockKey kBoardConfigKey{BlockFamily::kBoardConfig, 0};

const QStringList kInputNames = {"Roll", "Pitch", "THR", "Yaw", "In 5", "In 6", "In 7", "In 8"};
// An entry's position is the code stored in the record's two bits, so the order is part of the
// format and four entries is the limit.
const QStringList kAltFunctions = {"RC input", "Camera PTR", "Flaps", "Script"};

QSlider* MakeSlider(QWidget* parent, const QString& name, int min, int max, const char* hint) {
    auto* slider = new QSlider(Qt::Vertical, parent);
    slider->setObjectName(name);
    slider->setRange(min, max);
    slider->setToolTip(hint);
    return slider;
}

}  // namespace

// The callbacks keep the parent pointer and use it when called, so they must not outlive that
// widget. The click handlers take an empty path as a cancelled dialog.
TAirframeDialogs StandardAirframeDialogs(QWidget* parent) {
    const QString filter = airframe::kFileFilter;
    TAirframeDialogs d;
    d.open_path = [parent, filter] {
        return QFileDialog::getOpenFileName(DialogOwner(parent), "Load...", ".", filter);
    };
    d.save_path = [parent, filter] {
        return ChooseSavePath(parent, "Save...", filter, airframe::kFileSuffix);
    };
    d.show_message = [parent](const QString& text) {
        QMessageBox::information(DialogOwner(parent), parent->window()->windowTitle(), text);
    };
    return d;
}

// Dialog callbacks the caller leaves empty are replaced one by one with the standard ones, so the
// handlers can call all three untested. The board_config hooks get no such default, which is why
// each use of them is tested first.
AirframeTab::AirframeTab(ConfigTabContext& context, TBoardConfigHooks board_config,
                         TAirframeDialogs dialogs, QWidget* parent)
    : ConfigTab(context, "AirframeTab", parent), board_config_(std::move(board_config)) {
    const TAirframeDialogs standard = StandardAirframeDialogs(this);
    if (!dialogs.open_path) dialogs.open_path = standard.open_path;
    if (!dialogs.save_path) dialogs.save_path = standard.save_path;
    if (!dialogs.show_message) dialogs.show_message = standard.show_message;
    dialogs_ = std::move(dialogs);
    Build();
}

// BuildSettings has to run before the connect calls at the end, because it creates cf_preset_load,
// one of the buttons connected there.
void AirframeTab::Build() {
    auto* top = new QHBoxLayout;
    top->addWidget(BuildMatrix(), 1);
    top->addWidget(BuildSettings());

    Button15 = MakeButton(this, "Button15", "Read",
                          "Read the current airframe data from the AP board. DO NOT USE "
                          "WIRELESSLY!");
    Button16 = MakeButton(this, "Button16", "Write",
                          "Store the airframe data to the currently selected model in the AP "
                          "board. DO NOT USE WIRELESSLY!");
    Button12 = MakeButton(this, "Button12", "Trims Rd",
                          "Reads the current trimmers state from the AP board. Wireless-safe "
                          "command.");
    Button17 = MakeButton(this, "Button17", "Trims Wr",
                          "Stores the current trimmers to the AP board. Wireless-safe command.");
    Button13 = MakeButton(this, "Button13", "Save...", "Saves the airframe to file");
    Button14 = MakeButton(this, "Button14", "Load...", "Loads the airframe from file");
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {Button15, Button16, Button12, Button17}) buttons->addWidget(b);
    buttons->addStretch(1);
    for (QPushButton* b : {Button13, Button14}) buttons->addWidget(b);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(BuildOutputs());
    layout->addLayout(buttons);

    connect(Button15, &QPushButton::clicked, this, &AirframeTab::Button15Click);
    connect(Button16, &QPushButton::clicked, this, &AirframeTab::Button16Click);
    connect(Button12, &QPushButton::clicked, this, &AirframeTab::Button12Click);
    connect(Button17, &QPushButton::clicked, this, &AirframeTab::Button17Click);
    connect(cf_preset_load, &QPushButton::clicked, this, &AirframeTab::cf_preset_loadClick);
    connect(Button13, &QPushButton::clicked, this, &AirframeTab::Button13Click);
    connect(Button14, &QPushButton::clicked, this, &AirframeTab::Button14Click);
}

QWidget* AirframeTab::BuildMatrix() {
    auto* box = new QGroupBox("Controls Mixing Matrix : -120% to +120%", this);
    StringGrid1 = new QTableWidget(airframe::kOutputs, airframe::kInputs, box);
    StringGrid1->setObjectName("StringGrid1");
    StringGrid1->setToolTip(
        "Enter mixer coeffs for each input. Leave the field empty or 0 when not used.");
    // The header row is filled by the first refresh.
    StringGrid1->setHorizontalHeaderLabels(QStringList(airframe::kInputs, QString()));
    QStringList outputs;
    for (int m = 1; m <= airframe::kOutputs; ++m) outputs << QString("M%1").arg(m);
    StringGrid1->setVerticalHeaderLabels(outputs);
    StringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    for (int m = 0; m < airframe::kOutputs; ++m) {
        for (int i = 0; i < airframe::kInputs; ++i) {
            // QTableWidget returns null for a cell that was never given an item, and Refresh and
            // Validate use item(m, i) without a test. The table owns the items.
            StringGrid1->setItem(m, i, new QTableWidgetItem);
        }
    }
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(StringGrid1);
    return box;
}

QWidget* AirframeTab::BuildSettings() {
    auto* column = new QWidget(this);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);

    MaskEdit1 = new QLineEdit("MyModel1  ", column);
    MaskEdit1->setObjectName("MaskEdit1");
    // The record has ten name bytes and a character takes one of them, so longer input is stopped
    // while typing.
    MaskEdit1->setMaxLength(static_cast<int>(airframe::kNameSize));
    MaskEdit1->setToolTip("Set the name of the airframe.");
    auto* name = new QHBoxLayout;
    name->addWidget(new QLabel("Name", column));
    name->addWidget(MaskEdit1);
    layout->addLayout(name);

    auto* frame = new QGroupBox("Frame type", column);
    frame->setObjectName("RadioGroup1");
    auto* frame_row = new QHBoxLayout(frame);
    RadioGroup1 = new QButtonGroup(frame);
    for (const char* caption : {"Airplane", "Copter"}) {
        auto* button = new QRadioButton(caption, frame);
        frame_row->addWidget(button);
        // The group's size before the addition serves as the id, giving Airplane 0 and Copter 1,
        // the values of TAirframeView::frame_type.
        RadioGroup1->addButton(button, RadioGroup1->buttons().size());
    }
    RadioGroup1->button(0)->setChecked(true);
    layout->addWidget(frame);

    auto* fast = new QGroupBox("InstantPWM 390Hz", column);
    auto* fast_row = new QHBoxLayout(fast);
    CheckBox4 = MakeCheckBox(fast, "CheckBox4", "M1..M4");
    CheckBox5 = MakeCheckBox(fast, "CheckBox5", "M5..M8");
    fast_row->addWidget(CheckBox4);
    fast_row->addWidget(CheckBox5);
    layout->addWidget(fast);

    auto* alternate = new QGroupBox("Alternate Functions", column);
    auto* alternate_grid = new QGridLayout(alternate);
    for (int k = 0; k < 4; ++k) {
        const QString name_k = QString("cf%1ap").arg(k + 5);
        cf_ap[k] = MakeComboBox(alternate, name_k.toUtf8().constData(), kAltFunctions);
        alternate_grid->addWidget(new QLabel(QString("In %1").arg(k + 5), alternate), k, 0);
        alternate_grid->addWidget(cf_ap[k], k, 1);
    }
    layout->addWidget(alternate);

    auto* preset = new QGroupBox("Pick Airframe Preset", column);
    auto* preset_row = new QHBoxLayout(preset);
    QStringList items;
    for (const char* item : AirframePresetItems()) items << item;
    cf_preset = MakeComboBox(preset, "cf_preset", items,
                             "Select a preset your airframe looks like to start from.");
    // Starts with nothing selected; AirframePreset refuses -1, so Load does nothing until an item
    // is picked.
    cf_preset->setCurrentIndex(-1);
    cf_preset_load =
        MakeButton(preset, "cf_preset_load", "Load", "Click this button to load the preset");
    preset_row->addWidget(cf_preset, 1);
    preset_row->addWidget(cf_preset_load);
    layout->addWidget(preset);
    layout->addStretch(1);
    return column;
}

// Row 0 holds the output names, row 1 the trims and row 2 the neutral points; column 0 is for
// captions, so output m sits in column m + 1.
QWidget* AirframeTab::BuildOutputs() {
    auto* box = new QGroupBox("Outputs", this);
    auto* grid = new QGridLayout(box);
    grid->addWidget(new QLabel("Trim", box), 1, 0);
    grid->addWidget(new QLabel("Hi\nMid\nLo", box), 2, 0);
    for (int m = 0; m < airframe::kOutputs; ++m) {
        grid->addWidget(new QLabel(QString("M%1").arg(m + 1), box), 0, m + 1, Qt::AlignHCenter);
        cf_trim[m] = MakeSlider(box, QString("cf%1trim").arg(m + 1), airframe::kTrimMin,
                                airframe::kTrimMax, "M channel trimming. Center is zero.");
        // Positions 0 to 2 are the record's neutral codes. A vertical slider has its minimum at
        // the bottom, which matches the Hi, Mid, Lo caption.
        cf_nt[m] = MakeSlider(box, QString("cf%1nt").arg(m + 1), 0, 2,
                              "Select neutral point: min for throttle channels, mid for servos, "
                              "max for something like flaps etc");
        cf_nt[m]->setTickPosition(QSlider::TicksRight);
        cf_nt[m]->setFixedHeight(48);
        grid->addWidget(cf_trim[m], 1, m + 1, Qt::AlignHCenter);
        grid->addWidget(cf_nt[m], 2, m + 1, Qt::AlignHCenter);
    }
    return box;
}

// Asks for the full record; the trims are inside it, so their block needs no request of its own.
std::vector<ConfigPacket> AirframeTab::OpeningRequests() const {
    return {RequestConfigBlock(block::kAirframe)};
}

// The payload is not read here, since the stored block already holds the new bytes. The redraw
// covers the whole tab, so a trims reply also replaces matrix edits that Validate has not yet
// written to the block.
void AirframeTab::OnConfigBlock(uint8_t block_id, Payload) {
    // The link has stored the record (block 60) or its trims (block 69).
    if (block_id == block::kAirframe || block_id == block::kAirframeTrims) Refresh();
}

// A writable view of the stored block, not a copy: writing through it changes what Refresh shows
// and what the handlers send. The callers rely on it holding at least 86 bytes.
std::span<uint8_t> AirframeTab::Record() { return link().config.Edit(kAirframeKey); }

void AirframeTab::SetRecord(std::span<const uint8_t> bytes) {
    std::copy_n(bytes.begin(), airframe::kSize, Record().begin());
    Refresh();
}

void AirframeTab::Refresh() {
    StringGrid1->setHorizontalHeaderLabels(kInputNames);
    // Dereferenced without a test, because DecodeAirframe yields a record for any block of 86
    // bytes or more.
    const TAirframeView view = AirframeView(*DecodeAirframe(Record()));
    for (int m = 0; m < airframe::kOutputs; ++m) {
        for (int i = 0; i < airframe::kInputs; ++i) {
            StringGrid1->item(m, i)->setText(QString::fromStdString(view.cells[m][i]));
        }
    }
    RadioGroup1->button(view.frame_type)->setChecked(true);
    CheckBox4->setChecked(view.fast_low);
    CheckBox5->setChecked(view.fast_high);
    MaskEdit1->setText(QString::fromStdString(view.name));
    for (size_t k = 0; k < cf_ap.size(); ++k) cf_ap[k]->setCurrentIndex(view.alt_functions[k]);
    for (int m = 0; m < airframe::kOutputs; ++m) {
        cf_trim[m]->setValue(view.trims[m]);
        cf_nt[m]->setValue(view.neutral[m]);
    }
}

// Takes the controls into the stored block. The first pass checks the cells; if one holds no whole
// number, the user gets a single message, the block stays as it was and the caller must stop. Once
// all 64 cells parse, the other controls are read and the record is encoded.
bool AirframeTab::Validate() {
    TAirframeView view;
    bool valid = true;
    for (int m = 0; m < airframe::kOutputs; ++m) {
        for (int i = 0; i < airframe::kInputs; ++i) {
            QTableWidgetItem* cell = StringGrid1->item(m, i);
            const std::string text = cell->text().toStdString();
            if (MatrixCellMeansZero(text)) {
                cell->setText(QString());
            } else if (!MatrixCellValue(text)) {
                valid = false;  // every cell is still looked at, so every 0 is cleared
            }
            view.cells[m][i] = text;
        }
    }
    if (!valid) {
        dialogs_.show_message(airframe::kInvalidMatrixText);
        return false;
    }
    view.frame_type = RadioGroup1->checkedId();
    view.fast_low = CheckBox4->isChecked();
    view.fast_high = CheckBox5->isChecked();
    view.name = MaskEdit1->text().toStdString();
    // A box without a selection gives -1, which AirframeFromView clamps to 0.
    for (size_t k = 0; k < cf_ap.size(); ++k) view.alt_functions[k] = cf_ap[k]->currentIndex();
    for (int m = 0; m < airframe::kOutputs; ++m) {
        view.trims[m] = cf_trim[m]->value();
        view.neutral[m] = cf_nt[m]->value();
    }
    // AirframeFromView fails only on a cell that is no whole number, and that case returned above,
    // so the result is present.
    const TAirframeBytes bytes = EncodeAirframe(*AirframeFromView(view));
    std::copy(bytes.begin(), bytes.end(), Record().begin());
    return true;
}

void AirframeTab::Button15Click() { Send(RequestConfigBlock(block::kAirframe)); }

// Validate has put the edits into the block, so Record() matches the controls. The airframe is
// sent first, then the write hook runs for the board configuration.
void AirframeTab::Button16Click() {
    if (!Validate()) return;
    Send(ConfigCommand(block::kAirframe, Record()));
    if (board_config_.write) board_config_.write();
}

void AirframeTab::Button12Click() { Send(RequestConfigBlock(block::kAirframeTrims)); }

// Validate stores the whole record locally, yet just the eight trims are sent. They follow ten
// name bytes, the flags and the alternate functions, so they are bytes 12 to 19 of the image.
void AirframeTab::Button17Click() {
    if (!Validate()) return;
    Send(ConfigCommand(block::kAirframeTrims,
                       Record().subspan(airframe::kTrimsOffset, airframe::kOutputs)));
}

void AirframeTab::cf_preset_loadClick() {
    const auto preset = AirframePreset(cf_preset->currentIndex());
    if (!preset) return;  // no preset selected
    // Replaces the whole record, name and trims included; this handler sends nothing to the board.
    SetRecord(EncodeAirframe(*preset));
}

// The order matters: the controls are checked before a path is asked for, and take_controls runs
// before the board block is read, so the file gets the block as that hook left it. A cancelled
// dialog or a false from the hook ends the save with no file written.
void AirframeTab::Button13Click() {
    if (!Validate()) return;
    const QString path = dialogs_.save_path();
    if (path.isEmpty()) return;
    if (board_config_.take_controls && !board_config_.take_controls()) return;
    TAirframeFile file;
    std::copy_n(Record().begin(), airframe::kSize, file.airframe.begin());
    const auto board = link().config.Get(kBoardConfigKey);
    std::copy_n(board.begin(), airframe::kBoardConfigSize, file.board_config.begin());
    const std::string error = WriteAirframeFile(path.toStdString(), file);
    if (!error.empty()) dialogs_.show_message(QString::fromStdString(error));
}

// The file is read and checked in full before either block changes, so a failed load leaves both
// as they were. show_block runs last, when the new board bytes are in place.
void AirframeTab::Button14Click() {
    const QString path = dialogs_.open_path();
    if (path.isEmpty()) return;
    const auto loaded = ReadAirframeFile(path.toStdString());
    if (const auto* error = std::get_if<std::string>(&loaded)) {
        dialogs_.show_message(QString::fromStdString(*error));
        return;
    }
    const auto& file = std::get<TAirframeFile>(loaded);
    std::copy(file.board_config.begin(), file.board_config.end(),
              link().config.Edit(kBoardConfigKey).begin());
    SetRecord(file.airframe);
    if (board_config_.show_block) board_config_.show_block();
}

}  // namespace sky::console
