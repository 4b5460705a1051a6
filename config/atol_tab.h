#pragma once
// The "ATOL" tab: automatic take-off and landing of winged aircraft. The
// block is message 43 both ways (requested with [171]); the link keeps the
// last one received, whose reserved bytes every write sends back.

#include <array>

#include "config/atol_config.h"
#include "config/config_tab.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace sky::console {

class AtolTab : public ConfigTab {
    Q_OBJECT
public:
    explicit AtolTab(ConfigTabContext& context, QWidget* parent = nullptr);

    std::vector<ConfigPacket> OpeningRequests() const override;
    // The block the link has just stored.
    void OnAtolBlock(Payload block) override;

    void Button21Click();  // Read
    void Button24Click();  // Write
    void Button36Click();  // Test take-off flaps
    void Button37Click();  // Test landing flaps
    void CheckBox29Click();
    void CheckBox30Click();

    QLineEdit* Edit9;       // take-off course
    QLineEdit* Edit10;      // D ldg
    QLineEdit* Edit11;      // H app
    QLineEdit* Edit12;      // D arv
    QLineEdit* Edit13;      // H arv
    QLineEdit* Edit14;      // flaps on take-off
    QLineEdit* Edit15;      // flaps on landing
    QComboBox* ComboBox17;  // take-off direction
    QComboBox* ComboBox18;  // landing configuration mode
    QComboBox* ComboBox19;  // take-off course mode
    QCheckBox* CheckBox29;  // home on the left
    QCheckBox* CheckBox30;  // home on the right
    QPushButton* Button21;
    QPushButton* Button24;
    QPushButton* Button36;
    QPushButton* Button37;

private:
    void Build();
    // The edit boxes in the order a write parses them (TAtolView::Edit).
    std::array<QLineEdit*, TAtolView::kEditCount> Edits() const;
};

}  // namespace sky::console
