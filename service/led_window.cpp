/*
 * Runs the LED editor window around one TLedProgram, program_, which holds the data the sequence
 * lists and settings display. User actions edit program_ or replace it from a file, and a board
 * message replaces it through OnLedSequence; Redraw copies it back into the controls. Read just
 * empties the program and sends a request, and the board's program comes in later through
 * OnLedSequence. File choices and messages go through dialogs_, whose functions a caller can
 * supply.
 */
#include "service/led_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "base/decimal_text.h"
#include "link/message_types.h"
#include "platform/dialog_owner.h"
#include "platform/save_dialog.h"

namespace sky::console {

// The functions keep the parent pointer, so they must not be called after the parent is gone. The
// title is read when a message is shown, so it may be set later.
TLedDialogs StandardLedDialogs(QWidget* parent) {
    const QString filter = "LED sequencer (*.led)";
    TLedDialogs d;
    d.open_path = [parent, filter] {
        return QFileDialog::getOpenFileName(DialogOwner(parent), "Load...", ".", filter);
    };
    d.save_path = [parent, filter] { return ChooseSavePath(parent, "Save...", filter, "led"); };
    d.show_message = [parent](const QString& text) {
        QMessageBox::information(DialogOwner(parent), parent->windowTitle(), text);
    };
    return d;
}

TForm5::TForm5(TPacketBuilder& builder, TLedDialogs dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window), builder_(builder) {
    const TLedDialogs standard = StandardLedDialogs(this);
    // Each missing function gets its standard one, so the rest of the class calls them without
    // testing for null.
    if (!dialogs.open_path) dialogs.open_path = standard.open_path;
    if (!dialogs.save_path) dialogs.save_path = standard.save_path;
    if (!dialogs.show_message) dialogs.show_message = standard.show_message;
    dialogs_ = std::move(dialogs);
    setObjectName("TForm5");
    setWindowTitle("LED Sequencer Setup");
    BuildControls();
}

// Controls are created without a parent; placing them in layouts that end up in this window's
// layout makes Qt reparent and own them.
void TForm5::BuildControls() {
    auto* control = new QGroupBox("LED Control");
    auto* control_grid = new QGridLayout(control);
    ComboBox1 = new QComboBox;
    // The item's index is the mode number stored in the program, so the order of the items
    // matters.
    ComboBox1->addItems({"Disabled", "RC switched ON", "RC switched OFF", "Always ON"});
    ComboBox2 = new QComboBox;
    ComboBox2->addItems({"RC5", "RC6", "RC7", "RC8"});
    control_grid->addWidget(new QLabel("Sequencer"), 0, 0);
    control_grid->addWidget(ComboBox1, 0, 1);
    control_grid->addWidget(new QLabel("Control Channel"), 1, 0);
    control_grid->addWidget(ComboBox2, 1, 1);
    // activated is emitted for a user's choice but not for setCurrentIndex, so Redraw does not
    // write back into the program. clicked on the check boxes behaves the same towards setChecked.
    connect(ComboBox1, &QComboBox::activated, this, &TForm5::ControlChanged);
    connect(ComboBox2, &QComboBox::activated, this, &TForm5::ControlChanged);

    auto* usage = new QGroupBox("Channel Usage");
    auto* usage_row = new QHBoxLayout(usage);
    auto* action = new QGroupBox("Action");
    auto* action_grid = new QGridLayout(action);
    action_grid->addWidget(new QLabel("LED state (on/off)"), 0, 0, 1, 4);
    for (int i = 0; i < 4; ++i) {
        ChannelUsage[i] = new QCheckBox(QString("D%1").arg(i + 1));
        usage_row->addWidget(ChannelUsage[i]);
        connect(ChannelUsage[i], &QCheckBox::clicked, this,
                [this, i](bool on) { program_.SetChannelUsed(i, on); });
        action_grid->addWidget(new QLabel(QString::number(i + 1)), 1, i);
        // These boxes feed the next Add; they are not part of the program, and Redraw leaves them
        // alone.
        LedState[i] = new QCheckBox;
        action_grid->addWidget(LedState[i], 2, i);
    }
    Edit1 = new QLineEdit("0.1");
    action_grid->addWidget(new QLabel("Time, s (0.02-20 step 0.02)"), 3, 0, 1, 4);
    action_grid->addWidget(Edit1, 4, 0, 1, 4);

    auto* sequences = new QHBoxLayout;
    for (int i = 0; i < 4; ++i) {
        const int k = i + 1;
        auto* group = new QGroupBox(QString("Sequence #%1").arg(k));
        auto* column = new QVBoxLayout(group);
        ListBox[i] = new QListWidget;
        AddButton[i] = new QPushButton("Add");
        ClearButton[i] = new QPushButton("Clear All");
        Enabled[i] = new QCheckBox("Enabled");
        column->addWidget(ListBox[i]);
        column->addWidget(AddButton[i]);
        column->addWidget(ClearButton[i]);
        column->addWidget(Enabled[i]);
        sequences->addWidget(group);
        connect(AddButton[i], &QPushButton::clicked, this, [this, k] { Add(k); });
        connect(ClearButton[i], &QPushButton::clicked, this, [this, k] { ClearAll(k); });
        connect(Enabled[i], &QCheckBox::clicked, this,
                [this, k](bool on) { program_.SetEnabled(k, on); });
    }

    Button9 = new QPushButton("Read");
    Button10 = new QPushButton("Write");
    Button11 = new QPushButton("Load...");
    Button12 = new QPushButton("Save...");
    connect(Button9, &QPushButton::clicked, this, &TForm5::Read);
    connect(Button10, &QPushButton::clicked, this, &TForm5::Write);
    connect(Button11, &QPushButton::clicked, this, &TForm5::Load);
    connect(Button12, &QPushButton::clicked, this, &TForm5::Save);

    auto* left = new QVBoxLayout;
    left->addWidget(control);
    left->addWidget(usage);
    left->addWidget(action);
    for (QPushButton* button : {Button9, Button10, Button11, Button12}) left->addWidget(button);
    left->addStretch();
    auto* top = new QHBoxLayout(this);
    top->addLayout(left);
    top->addLayout(sequences, 1);
}

void TForm5::ControlChanged() {
    program_.SetControl(ComboBox1->currentIndex(), ComboBox2->currentIndex());
}

void TForm5::Read() {
    // Emptied before asking: if the answer has length 255, for no program, Receive ignores it and
    // the window stays on the empty program.
    program_.Reset();
    Redraw();
    builder_.BeginPacket();
    builder_.PutByte(msg::kRequestLedSequence);
    builder_.SendPacket();
}

void TForm5::Write() {
    program_.EnsureProgram();
    // Insert stops at 245 bytes, but a loaded or received program may be longer, up to 253, and
    // still pass CheckLedImage.
    if (program_.TooLong()) {
        dialogs_.show_message(led::kTooLongText);
        return;
    }
    builder_.BeginPacket();
    builder_.PutByte(msg::kLedWrite);
    builder_.PutBytes(program_.Bytes());
    builder_.SendPacket();
}

// Refused when the longer program could not be written.
void TForm5::Add(int k) {
    if (!program_.CanAdd()) {
        dialogs_.show_message(led::kTooLongText);
        return;
    }
    const std::string text = Edit1->text().toStdString();
    const std::optional<int64_t> units = LedUnits(text);
    if (!units) {
        dialogs_.show_message(QString::fromStdString(NotDecimalText(text)) + ".");
        return;
    }
    std::array<bool, 4> leds{};
    for (int i = 0; i < 4; ++i) leds[i] = LedState[i]->isChecked();
    // 0.1 s with LED 1 gives 5 units and the word 0x1005; 0.01 s truncates to 0 units and is
    // refused.
    const std::optional<uint16_t> step = LedStep(*units, leds);
    if (!step) {
        dialogs_.show_message(kLedDurationText);
        return;
    }
    // The result needs no test: CanAdd held above, and a reset inside Insert would leave just 15
    // bytes.
    program_.Insert(k, *step);
    Redraw();
}

void TForm5::ClearAll(int k) {
    program_.Clear(k);
    Redraw();
}

void TForm5::Load() {
    const QString path = dialogs_.open_path();
    if (path.isEmpty()) return;
    if (auto error = ReadLedFile(path.toStdString(), program_))
        dialogs_.show_message(QString::fromStdString(*error));
    // Runs after a failure too, which leaves the program as it was.
    Redraw();
}

void TForm5::Save() {
    const QString path = dialogs_.save_path();
    if (path.isEmpty()) return;
    // Until a first reset or load the image has length 0; this makes it the 15-byte empty program,
    // so the saved file passes the check when loaded again.
    program_.EnsureProgram();
    if (auto error = WriteLedFile(path.toStdString(), program_))
        dialogs_.show_message(QString::fromStdString(*error));
}

void TForm5::OnLedSequence(Payload block) {
    if (auto error = program_.Receive(block)) {
        // Not shown inside the receive path: a message box there would run a
        // nested event loop while the receiver is mid-chunk.
        const QString text =
            "The board's LED program was refused: " + QString::fromStdString(*error);
        // With this as context the call is dropped if the window is destroyed first. The text is
        // captured by value because the local ends with this method.
        QTimer::singleShot(0, this, [this, text] { dialogs_.show_message(text); });
        return;
    }
    Redraw();
}

void TForm5::Redraw() {
    // Makes the header valid before it is read, as Steps takes its offsets from it. Mode and
    // channel are two bits each, so they match the four items of their boxes.
    program_.EnsureProgram();
    ComboBox1->setCurrentIndex(program_.mode());
    ComboBox2->setCurrentIndex(program_.channel());
    for (int i = 0; i < 4; ++i) {
        ChannelUsage[i]->setChecked(program_.ChannelUsed(i));
        Enabled[i]->setChecked(program_.Enabled(i + 1));
        ListBox[i]->clear();
        for (uint16_t step : program_.Steps(i + 1))
            ListBox[i]->addItem(QString::fromStdString(LedStepText(step)));
    }
}

}  // namespace sky::console
