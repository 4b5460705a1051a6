/*
 * Builds the form that edits the board's configuration block and turns its buttons into packets. A
 * report from the board arrives in the block kept in link_.config, and ShowBlock copies it into
 * the controls. The other way, TakeControls parses the controls into that kept block, and the
 * write handler sends the block, not the widgets. Typed values live only in the widgets until
 * TakeControls succeeds, so a ShowBlock before that discards them. Model numbers and names go from
 * their messages straight to the label and the combo box without touching the block.
 */
#include "console/board_config_group.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <algorithm>

#include "base/decimal_text.h"
#include "console/board_commands.h"
#include "console/dialogs.h"
#include "link/message_types.h"
#include "platform/widget_helpers.h"

namespace sky::console {
namespace {

constexpr BlockKey kBoardConfigKey{BlockFamily::kBoardConfig, 0};

}  // namespace

BoardConfigGroup::BoardConfigGroup(TLink& link, Dialogs& dialogs, QWidget* parent)
    : QGroupBox("Board Configuration", parent), link_(link), dialogs_(dialogs) {
    setObjectName("GroupBox1");
    auto* grid = new QGridLayout(this);

    struct Row {
        const char* edit;
        const char* caption;
        const char* hint;
        QCheckBox** reverse;
        const char* reverse_name;
    };
    // The row order is the gain order of the block (D, RC rate, roll, pitch, yaw): the same index
    // serves edits, view.gains and bad_gain, so moving a row here would send a gain in the wrong
    // byte. The check box members have no value until the loop fills them through these addresses.
    const Row rows[] = {
        {"Edit1", "D (0.01-2)", "Dampening Factor", nullptr, nullptr},
        {"Edit2", "RC Rate (0.1-2)", "RC control gain", nullptr, nullptr},
        {"Edit3", "Roll (0.1-2)", "", &CheckBox1, "CheckBox1"},
        {"Edit4", "Pitch (0.1-2)", "", &CheckBox2, "CheckBox2"},
        {"Edit5", "Yaw (0.1-2)", "", &CheckBox3, "CheckBox3"},
    };
    grid->addWidget(new QLabel("Rev", this), 0, 2, Qt::AlignHCenter);
    // Grid row 0 holds the "Rev" heading, so gain i sits in row i + 1 and the model controls start
    // at row 6.
    for (int i = 0; i < 5; ++i) {
        const Row& row = rows[i];
        grid->addWidget(new QLabel(row.caption, this), i + 1, 0);
        edits[i] = new QLineEdit("0", this);
        edits[i]->setObjectName(row.edit);
        edits[i]->setToolTip(row.hint);
        edits[i]->setFixedWidth(56);
        grid->addWidget(edits[i], i + 1, 1);
        if (row.reverse) {
            *row.reverse = MakeCheckBox(this, row.reverse_name, "");
            grid->addWidget(*row.reverse, i + 1, 2, Qt::AlignHCenter);
        }
    }

    QStringList models;
    // Captions count from 1 but the item index counts from 0. These stand in until the board sends
    // names, which replace the text by index, so all kModelCount items must exist from the start.
    for (int i = 1; i <= kModelCount; ++i) models << QString("Model #%1").arg(i);
    ComboBox2 = MakeComboBox(this, "ComboBox2", models);
    currentmdl = MakeLabel(this, "currentmdl", "-----------");
    Button2 = MakeButton(this, "Button2", "ACC", "Adjust AHI level");
    Button3 = MakeButton(this, "Button3", "Write");
    Button4 = MakeButton(this, "Button4", "Read");
    Button20 = MakeButton(this, "Button20", "Set");

    grid->addWidget(new QLabel("Current Model:", this), 6, 0);
    grid->addWidget(currentmdl, 6, 1, 1, 2);
    grid->addWidget(ComboBox2, 7, 0, 1, 2);
    grid->addWidget(Button20, 7, 2);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {Button2, Button4, Button3}) buttons->addWidget(b);
    grid->addLayout(buttons, 8, 0, 1, 3);

    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    connect(Button20, &QPushButton::clicked, this, [this] { Button20Click(); });
}

void BoardConfigGroup::Button2Click() {
    if (dialogs_.Confirm("Reset Board Level",
                         "Place your board ABSOLUTELY horizontal\n and press OK to RESET level")) {
        SendCommand(link_.builder, msg::kResetLevel, {1});
    }
}

void BoardConfigGroup::Button3Click() {
    if (!TakeControls()) return;
    // Read after TakeControls, so this is the block just stored. The unchecked copy below relies
    // on the kept block being exactly six bytes long.
    const auto kept = link_.config.Get(kBoardConfigKey);
    TBoardConfigBlock block;
    std::copy(kept.begin(), kept.end(), block.begin());
    SendBoardConfig(link_.builder, block);
}

bool BoardConfigGroup::TakeControls() {
    TBoardConfigView view;
    view.roll_reverse = CheckBox1->isChecked();
    view.pitch_reverse = CheckBox2->isChecked();
    view.yaw_reverse = CheckBox3->isChecked();
    for (size_t i = 0; i < edits.size(); ++i) view.gains[i] = edits[i]->text().toStdString();
    TBoardConfigResult result = BuildBoardConfigBlock(view);
    if (!result.block) {
        // Relies on bad_gain being a valid index whenever there is no block; its default of -1
        // would become a huge index here.
        QLineEdit* bad = edits[static_cast<size_t>(result.bad_gain)];
        dialogs_.Error(QString::fromStdString(NotDecimalText(bad->text().toStdString())));
        bad->setFocus();
        return false;
    }
    // Reached only when all five gains parsed, so the kept block is replaced as a whole and never
    // mixes old and new values.
    std::copy(result.block->begin(), result.block->end(),
              link_.config.Edit(kBoardConfigKey).begin());
    return true;
}

// Builds no packet itself; its whole effect is to drop the flag that Button20Click also drops
// after choosing a model.
void BoardConfigGroup::Button4Click() { link_.flags.version_ok = false; }

void BoardConfigGroup::Button20Click() {
    int index = ComboBox2->currentIndex();
    if (index < 0) return;  // nothing selected: no model to choose
    // The board gets the index from 0: the third item sends 2.
    SendCommand(link_.builder, msg::kSelectModel, {static_cast<uint8_t>(index)});
    link_.flags.version_ok = false;
}

void BoardConfigGroup::OnBoardConfig(Payload) { ShowBlock(); }

// Shows what was stored, which can differ from what was typed: 1.259 is kept as 125 and comes back
// as 1.25, and 3.00 becomes 300, is kept as 44 and comes back as 0.44.
void BoardConfigGroup::ShowBlock() {
    TBoardConfigView view = BoardConfigView(link_.config.Get(kBoardConfigKey));
    CheckBox1->setChecked(view.roll_reverse);
    CheckBox2->setChecked(view.pitch_reverse);
    CheckBox3->setChecked(view.yaw_reverse);
    for (size_t i = 0; i < edits.size(); ++i) {
        edits[i]->setText(QString::fromStdString(view.gains[i]));
    }
}

void BoardConfigGroup::OnCurrentModel(Payload model) {
    // One number byte and ten name bytes are needed; a shorter message changes nothing.
    if (model.size() < 1 + kModelNameSize) return;
    const int n = model[0];
    const QString name = QString::fromStdString(ModelNameText(model.subspan(1, kModelNameSize)));
    // The name is filled in last, so a percent sign with a digit in it is not taken for a place
    // marker.
    currentmdl->setText(QString("#%1 %2").arg(n + 1).arg(name));
    // A number beyond the list still shows in the label but has no item to rename or select.
    if (n < kModelCount) {
        ComboBox2->setItemText(n, name);
        ComboBox2->setCurrentIndex(n);
    }
}

void BoardConfigGroup::OnModelNames(Payload names) {
    if (names.size() < kModelCount * kModelNameSize) return;
    const int selected = ComboBox2->currentIndex();
    for (int i = 0; i < kModelCount; ++i) {
        // Names lie back to back without separators: the one for index 2 starts at byte 20.
        auto bytes = names.subspan(static_cast<size_t>(i) * kModelNameSize, kModelNameSize);
        ComboBox2->setItemText(i, QString::fromStdString(ModelNameText(bytes)));
    }
    ComboBox2->setCurrentIndex(selected);
}

}  // namespace sky::console
