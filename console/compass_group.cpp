/*
 * Builds the compass calibration box, fills it from each arriving sample and sends the user's Save
 * or Cancel to the board. ShowSample brings the box up by itself; both buttons go through PutAway,
 * which hides it and stops ShowSample from showing it again. SecondElapsed lifts that block after
 * a second without samples, so it has to be called once a second for a later calibration to
 * appear.
 */
#include "console/compass_group.h"

#include <QGridLayout>
#include <QPlainTextEdit>

#include "console/board_commands.h"
#include "link/message_types.h"
#include "platform/widget_helpers.h"

namespace sky::console {

CompassGroup::CompassGroup(TLink& link, QWidget* parent)
    : QGroupBox("Compass Setup", parent), link_(link) {
    setObjectName("MagBox");
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel("Raw", this), 0, 1, Qt::AlignRight);
    grid->addWidget(new QLabel("Cal", this), 0, 2, Qt::AlignRight);
    // Addresses of the label members, so the loop below can create each label and store it in its
    // member.
    QLabel** raw[] = {&magx, &magy, &magz};
    QLabel** centre[] = {&magxc, &magyc, &magzc};
    const char* axes[] = {"X", "Y", "Z"};
    const char* raw_names[] = {"magx", "magy", "magz"};
    const char* centre_names[] = {"magxc", "magyc", "magzc"};
    for (int i = 0; i < 3; ++i) {
        grid->addWidget(new QLabel(axes[i], this), i + 1, 0);
        *raw[i] = MakeLabel(this, raw_names[i], "0");
        *centre[i] = MakeLabel(this, centre_names[i], "0");
        (*raw[i])->setAlignment(Qt::AlignRight);
        (*centre[i])->setAlignment(Qt::AlignRight);
        grid->addWidget(*raw[i], i + 1, 1);
        grid->addWidget(*centre[i], i + 1, 2);
    }
    auto* help = new QPlainTextEdit(this);
    help->setObjectName("Memo1");
    help->setReadOnly(true);
    help->setPlainText(
        "Try placing the board on its \nopposite edges and wiggle a bit \nuntil the Cal values "
        "will stop \nchanging.\nKeep away from metal parts.");
    help->setFixedHeight(help->fontMetrics().lineSpacing() * 6);
    grid->addWidget(help, 0, 3, 4, 1);
    Button10 = MakeButton(this, "Button10", "Save");
    Button9 = MakeButton(this, "Button9", "Cancel");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button10);
    buttons->addWidget(Button9);
    grid->addLayout(buttons, 4, 0, 1, 4);
    connect(Button10, &QPushButton::clicked, this, [this] { Button10Click(); });
    connect(Button9, &QPushButton::clicked, this, [this] { Button9Click(); });
    hide();
}

void CompassGroup::ShowSample(const TCompassCal& cal) {
    magx->setNum(cal.raw_x);
    magy->setNum(cal.raw_y);
    magz->setNum(cal.raw_z);
    magxc->setNum(cal.centre_x);
    magyc->setNum(cal.centre_y);
    magzc->setNum(cal.centre_z);
    sample_this_second_ = true;
    if (!put_away_) show();
}

// Save at 3.2 s with samples running until 4.5 s: the calls at 4 s and 5 s find a sample and just
// clear the flag, the call at 6 s finds none and lets the next sample show the box.
void CompassGroup::SecondElapsed() {
    if (!sample_this_second_) put_away_ = false;
    sample_this_second_ = false;
}

void CompassGroup::PutAway() {
    hide();
    put_away_ = true;
}

void CompassGroup::Button10Click() {
    PutAway();
    SendCompassSave(link_.builder, link_.compass);
}

void CompassGroup::Button9Click() {
    PutAway();
    SendCommand(link_.builder, msg::kCompassCancel, {0});
}

}  // namespace sky::console
