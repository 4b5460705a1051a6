#pragma once
// "LED Sequencer Setup" (TForm5): edits the board's LED program (TLedProgram)
// step by step, reads it from and writes it to the board, and loads and saves
// it as a ".led" file. Nothing is sent until "Write"; "Read" drops the edits.

#include <QWidget>
#include <array>
#include <functional>

#include "link/link_events.h"
#include "link/packet_builder.h"
#include "service/led_program.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace sky::console {

// The window's file dialogs and message box, passed in so a test can answer.
struct TLedDialogs {
    // A path to load from or save to; empty when the user cancels.
    std::function<QString()> open_path;
    std::function<QString()> save_path;
    std::function<void(const QString&)> show_message;
};

// File dialogs on "LED sequencer (*.led)" in ".", message boxes over parent.
TLedDialogs StandardLedDialogs(QWidget* parent);

class TForm5 : public QWidget {
    Q_OBJECT
public:
    // Empty members of dialogs are filled with the standard ones.
    TForm5(TPacketBuilder& builder, TLedDialogs dialogs, QWidget* parent = nullptr);

    const TLedProgram& program() const { return program_; }

    QComboBox* ComboBox1;                     // sequencer mode
    QComboBox* ComboBox2;                     // control channel
    std::array<QCheckBox*, 4> ChannelUsage;   // CheckBox1..CheckBox4
    std::array<QCheckBox*, 4> Enabled;        // CheckBox5..CheckBox8
    std::array<QCheckBox*, 4> LedState;       // CheckBox9..CheckBox12
    QLineEdit* Edit1;                         // step time in seconds
    std::array<QListWidget*, 4> ListBox;      // ListBox1..ListBox4
    std::array<QPushButton*, 4> AddButton;    // Button1, 3, 5, 7
    std::array<QPushButton*, 4> ClearButton;  // Button2, 4, 6, 8
    QPushButton* Button9;                     // Read
    QPushButton* Button10;                    // Write
    QPushButton* Button11;                    // Load...
    QPushButton* Button12;                    // Save...

    void Read();
    void Write();
    void Add(int k);
    void ClearAll(int k);
    void Load();
    void Save();
    // The board's program (message 41).
    void OnLedSequence(Payload block);
    // Shows the program in the controls and the four lists.
    void Redraw();

private:
    void BuildControls();
    void ControlChanged();

    TPacketBuilder& builder_;
    TLedDialogs dialogs_;
    TLedProgram program_;
};

}  // namespace sky::console
