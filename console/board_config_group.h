#pragma once
// "Board Configuration": reverse flags, gains, model selection and the
// commands Read, Write, Set and ACC; filled by messages 24, 40 and 42. The
// board configuration block is the one the link keeps: the board's report
// replaces it, and "Write" (or an airframe file) takes the controls into it.

#include <QGroupBox>
#include <array>

#include "link/link.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace sky::console {

class Dialogs;

class BoardConfigGroup : public QGroupBox {
public:
    BoardConfigGroup(TLink& link, Dialogs& dialogs, QWidget* parent = nullptr);

    void OnBoardConfig(Payload block);   // 24, already kept by the link
    void OnCurrentModel(Payload model);  // 40
    void OnModelNames(Payload names);    // 42

    void Button2Click();   // ACC
    void Button3Click();   // Write
    void Button4Click();   // Read
    void Button20Click();  // Set

    // The controls into the kept block; false, with the conversion error
    // shown and the block unchanged, when a gain holds no number.
    bool TakeControls();
    // The kept block into the controls.
    void ShowBlock();

    QCheckBox* CheckBox1;               // roll reverse
    QCheckBox* CheckBox2;               // pitch reverse
    QCheckBox* CheckBox3;               // yaw reverse
    std::array<QLineEdit*, 5> edits{};  // Edit1..Edit5
    QComboBox* ComboBox2;
    QLabel* currentmdl;
    QPushButton* Button2;
    QPushButton* Button3;
    QPushButton* Button4;
    QPushButton* Button20;

private:
    TLink& link_;
    Dialogs& dialogs_;
};

}  // namespace sky::console
