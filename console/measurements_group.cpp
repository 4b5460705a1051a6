/*
 * Shows the power and link readings and sends the flight mode, OSD screen and LED commands. The
 * click methods each send one packet through SendCommand on the link's builder and keep no record
 * of what the board made of it. ShowPower works the other way, writing telemetry values into the
 * labels. The link is held by reference, so it must outlive the group.
 */
#include "console/measurements_group.h"

#include <QComboBox>
#include <QGridLayout>
#include <QMenu>

#include "console/board_commands.h"
#include "console/rate_selector.h"
#include "console/telemetry_panel.h"
#include "console/telemetry_text.h"
#include "link/message_types.h"
#include "platform/widget_helpers.h"

namespace sky::console {

// The doubled ampersand in the title shows as one; a single one would mark a shortcut key.
MeasurementsGroup::MeasurementsGroup(TLink& link, QWidget* parent)
    : QGroupBox("Measurements && Modes", parent), link_(link) {
    setObjectName("GroupBox6");
    auto* grid = new QGridLayout(this);
    grid->setVerticalSpacing(2);
    AddCaptionedLabels(grid, this, {
        {&Label42, "Label42", "Vbat1", "0V"}, {&Label43, "Label43", "Current", "0A"},
        {&Label48, "Label48", "mAh", "0"},    {&Label49, "Label49", "Vbat2", "0V"},
        {&Label50, "Label50", "RSSI", "0%"},
    }, 1);
    VOLTrate = MakeRateSelector(this, "VOLTrate");
    ConnectRateSelector(VOLTrate, link_.builder, msg::kRatePower);
    grid->addWidget(VOLTrate, 0, 2, 1, 4);

    FlightModeButton = MakeButton(this, "FlightModeButton", "Flight Mode");
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName("PopupMenu2");
    // The position in this list is the mode byte sent to the board, so "Alt Hold" goes out as 3.
    // The order must stay, and the loop's 7 has to match the length.
    const char* modes[][2] = {{"Manual1", "Manual"},    {"Acro1", "Acro"},
                              {"Stable1", "Stable"},    {"AltHold1", "Alt Hold"},
                              {"PosHold1", "Pos Hold"}, {"Return1", "Return"},
                              {"Auto1", "Auto"}};
    for (uint8_t m = 0; m < 7; ++m) {
        QAction* item = PopupMenu2->addAction(modes[m][1], this, [this, m] { FlightModeClick(m); });
        item->setObjectName(modes[m][0]);
    }
    // popup() returns at once; the mode is sent later, from the chosen item's own handler.
    connect(FlightModeButton, &QPushButton::clicked, this, [this] {
        PopupMenu2->popup(FlightModeButton->mapToGlobal(FlightModeButton->rect().bottomLeft()));
    });
    grid->addWidget(FlightModeButton, 1, 2, 1, 4);

    grid->addWidget(new QLabel("OSD", this), 2, 2, 1, 4);
    Button25 = MakeButton(this, "Button25", "1");
    Button26 = MakeButton(this, "Button26", "2");
    Button27 = MakeButton(this, "Button27", "3");
    Button5 = MakeButton(this, "Button5", "OFF");
    const std::pair<QPushButton*, uint8_t> screens[] = {
        {Button25, 0}, {Button26, 1}, {Button27, 2}, {Button5, 255}};
    // The four buttons fill columns 2 to 5, which is why the other widgets on this side span four
    // columns.
    int column = 2;
    for (auto [button, screen] : screens) {
        button->setFixedWidth(button == Button5 ? 40 : 28);
        grid->addWidget(button, 3, column++);
        // The screen number is copied into the lambda because a click comes after the loop's
        // variable is gone.
        connect(button, &QPushButton::clicked, this, [this, s = screen] { OsdSelectClick(s); });
    }
    Button23 = MakeButton(this, "Button23", "LED sw", "Toggle LED sequencer");
    grid->addWidget(Button23, 4, 2, 1, 4);
    connect(Button23, &QPushButton::clicked, this, [this] { Button23Click(); });
}

void MeasurementsGroup::ShowPower(const TTelemetry& t) {
    Label42->setText(QString::fromStdString(TenthsText(t.Vbat1, "V")));
    Label43->setText(QString::fromStdString(TenthsText(t.Current, "A")));
    Label48->setNum(t.mAh);
    Label49->setText(QString::fromStdString(TenthsText(t.Vbat2, "V")));
    // Only %1 is replaced; the last percent sign stays as text, so 87 shows as "87%".
    Label50->setText(QString("%1%").arg(t.RSSI));
}

void MeasurementsGroup::FlightModeClick(uint8_t mode) {
    SendCommand(link_.builder, msg::kFlightMode, {mode});
}

void MeasurementsGroup::OsdSelectClick(uint8_t screen) {
    SendCommand(link_.builder, msg::kConfigWrite, {block::kOsdSelect, screen});
}

// The packet is the same at every click, so the group does not know whether the sequencer is
// running.
void MeasurementsGroup::Button23Click() {
    SendCommand(link_.builder, msg::kConfigWrite, {block::kLedToggle, 1});
}

}  // namespace sky::console
