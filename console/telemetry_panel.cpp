/*
 * Builds the widgets in the constructor; after that the Show methods copy values from a telemetry
 * record into them. Control goes back to the board through the link's packet builder, which the
 * rate selectors and the two arm actions use. The selectors are made before the layouts because
 * the build methods place them. A click on ARM or DISARM leaves the label as it is: the shown
 * state changes when ShowArmState is next called with the new armed flag.
 */
#include "console/telemetry_panel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QMenu>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "console/board_commands.h"
#include "console/rate_selector.h"
#include "console/telemetry_text.h"
#include "link/message_types.h"
#include "platform/display_theme.h"
#include "platform/widget_helpers.h"

namespace sky::console {

// The position is global because QMenu::popup expects screen coordinates. An unset on_click is
// skipped, as calling an empty std::function throws.
void ClickableLabel::mousePressEvent(QMouseEvent* event) {
    if (on_click) on_click(event->globalPosition().toPoint());
    QLabel::mousePressEvent(event);
}

// The connection keeps a reference to builder, so builder must outlive the selector. QComboBox
// emits activated for a user's choice but not for setCurrentIndex, so setting an item from code
// sends nothing.
void ConnectRateSelector(QComboBox* selector, TPacketBuilder& builder, uint8_t type) {
    QObject::connect(selector, &QComboBox::activated, selector,
                     [&builder, type](int index) { SendRate(builder, type, index); });
}

TelemetryPanel::TelemetryPanel(TLink& link, QWidget* horizon_view, QWidget* parent)
    : QWidget(parent), link_(link) {
    IMUrate = MakeRateSelector(this, "IMUrate");
    RCrate = MakeRateSelector(this, "RCrate");
    Servorate = MakeRateSelector(this, "Servorate");
    ConnectRateSelector(IMUrate, link_.builder, msg::kRateAttitude);
    ConnectRateSelector(RCrate, link_.builder, msg::kRateRadioInputs);
    ConnectRateSelector(Servorate, link_.builder, msg::kRateServoOutputs);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(BuildAttitude(horizon_view));
    auto* channels = new QHBoxLayout;
    channels->addWidget(BuildChannels("Radio IN", "rci", rci, RCrate));
    channels->addWidget(BuildChannels("Servo OUT", "rco", rco, Servorate));
    layout->addLayout(channels);
    ShowArmState(false, false);
}

QWidget* TelemetryPanel::BuildAttitude(QWidget* horizon_view) {
    auto* box = new QWidget(this);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(horizon_view, 0, 0, 1, 4, Qt::AlignHCenter);

    const char* captions[] = {"Roll", "Pitch", "Yaw", "Extra"};
    QLabel** values[] = {&Label1, &Label2, &Label3, &Label4};
    const char* names[] = {"Label1", "Label2", "Label3", "Label4"};
    for (int i = 0; i < 4; ++i) {
        auto* caption = new QLabel(captions[i], box);
        *values[i] = MakeLabel(box, names[i], "0");
        (*values[i])->setMinimumWidth(48);
        QFont bold = (*values[i])->font();
        bold.setBold(true);
        (*values[i])->setFont(bold);
        grid->addWidget(caption, 1, i, Qt::AlignHCenter);
        grid->addWidget(*values[i], 2, i, Qt::AlignHCenter);
    }

    auto* heading = new QGridLayout;
    // The range is a full turn in tenths of a degree, the unit of yaw: 900 is 90.0 degrees, a
    // quarter of the range.
    hdg_pie = new TGauge(TGauge::Kind::Pie, 0, 3600, box);
    hdg_pie->setObjectName("hdg_pie");
    hdg_pie->setFixedSize(56, 56);
    heading->addWidget(new QLabel("North", box), 0, 0, Qt::AlignHCenter);
    heading->addWidget(hdg_pie, 1, 0, Qt::AlignHCenter);
    heading->addWidget(new QLabel("Heading", box), 2, 0, Qt::AlignHCenter);
    grid->addLayout(heading, 3, 0, 1, 2);

    Label37 = new ClickableLabel("DISRM", box);
    Label37->setObjectName("Label37");
    QFont big = Label37->font();
    big.setPointSize(18);
    big.setBold(true);
    Label37->setFont(big);
    Label37->setCursor(Qt::PointingHandCursor);
    Label37->setAlignment(Qt::AlignCenter);
    PopupMenu1 = new QMenu(box);
    PopupMenu1->setObjectName("PopupMenu1");
    DISARM1 = PopupMenu1->addAction("DISARM", this, [this] { DISARM1Click(); });
    DISARM1->setObjectName("DISARM1");
    ARM1 = PopupMenu1->addAction("ARM", this, [this] { ARM1Click(); });
    ARM1->setObjectName("ARM1");
    Label37->on_click = [this](const QPoint& at) { PopupMenu1->popup(at); };
    // Room for the longest state, so a change of state never moves the window's controls.
    QSize room;
    for (bool armed : {false, true}) {
        for (bool linked : {false, true}) {
            Label37->setText(ArmStateText(armed, linked));
            room = room.expandedTo(Label37->sizeHint());
        }
        // The age text at its longest in minutes: 7199 s gives 7199 / 60 = 119, and from 7200 s it
        // changes to hours, starting at 2 h.
        Label37->setText(ArmStateText(armed, true, QStringLiteral("no data 119 min")));
        room = room.expandedTo(Label37->sizeHint());
    }
    Label37->setFixedSize(room);
    grid->addWidget(Label37, 3, 2, 1, 2, Qt::AlignCenter);

    auto* rate = new QHBoxLayout;
    rate->addWidget(new QLabel("Attitude rate", box));
    rate->addWidget(IMUrate);
    grid->addLayout(rate, 4, 0, 1, 4);
    return box;
}

// bars is the member array itself, so one routine fills rci or rco. Names count from 1 and indexes
// from 0: rci[0] is named rci1.
QWidget* TelemetryPanel::BuildChannels(const char* title, const char* prefix,
                                       std::array<TGauge*, 8>& bars, QComboBox* rate) {
    auto* group = new QGroupBox(title, this);
    auto* grid = new QGridLayout(group);
    grid->setHorizontalSpacing(4);
    for (int k = 0; k < 8; ++k) {
        bars[k] = new TGauge(TGauge::Kind::VerticalBar, -1200, 1200, group);
        bars[k]->setObjectName(QString("%1%2").arg(prefix).arg(k + 1));
        bars[k]->setFixedSize(12, 90);
        bars[k]->SetProgress(0);
        grid->addWidget(bars[k], 0, k, Qt::AlignHCenter);
        grid->addWidget(new QLabel(QString::number(k + 1), group), 1, k, Qt::AlignHCenter);
    }
    grid->addWidget(rate, 2, 0, 1, 8);
    return group;
}

void TelemetryPanel::ShowAttitude(const TTelemetry& t) {
    Label1->setText(QString::fromStdString(TenthsText(t.roll)));
    Label2->setText(QString::fromStdString(TenthsText(t.pitch)));
    Label3->setText(QString::fromStdString(TenthsText(t.yaw)));
    Label4->setText(QString::number(t.att_extra));
    hdg_pie->SetProgress(t.yaw);
}

// The number of bars sets the loop, so RC needs at least eight entries, as does M below.
void TelemetryPanel::ShowRadioInputs(const TTelemetry& t) {
    for (size_t k = 0; k < rci.size(); ++k) rci[k]->SetProgress(t.RC[k]);
}

void TelemetryPanel::ShowServoOutputs(const TTelemetry& t) {
    for (size_t k = 0; k < rco.size(); ++k) rco[k]->SetProgress(t.M[k]);
}

// A closed link outranks the age: with linked false the note is "no link" whatever age holds.
// Armed on an open link with the age "no data 12 s" gives ARMED and, on a smaller second line,
// "(no data 12 s)".
QString TelemetryPanel::ArmStateText(bool armed, bool linked, const QString& age) {
    const QString state = armed ? QStringLiteral("ARMED") : QStringLiteral("DISRM");
    if (linked && age.isEmpty()) return state;
    return state + QStringLiteral(
                       "<br><span style=\"font-size:small; font-weight:normal\">"
                       "(%1)</span>")
                       .arg(linked ? age : QStringLiteral("no link"));
}

// Only an open link with an empty age counts as current, so the caller marks silence by passing an
// age text. The alarm tone is kept for a current ARMED; a state that is not current is greyed,
// with the reason in the tooltip.
void TelemetryPanel::ShowArmState(bool armed, bool linked, const QString& age) {
    Label37->setText(ArmStateText(armed, linked, age));
    const bool current = linked && age.isEmpty();
    Label37->setToolTip(
        current  ? QString()
        : linked ? QStringLiteral("The last state the board reported: it has sent nothing since.")
                 : QStringLiteral("The last state the board reported: the link is closed."));
    const TextTone state_tone = armed ? TextTone::kAlarm : TextTone::kNormal;
    SetTextTone(Label37, current ? state_tone : TextTone::kGreyed);
    // The armed flag alone picks the one enabled action, also while the state is greyed.
    ARM1->setEnabled(!armed);
    DISARM1->setEnabled(armed);
}

// Both actions send the same message type and differ in its byte: 1 arms, 0 disarms.
void TelemetryPanel::ARM1Click() { SendCommand(link_.builder, msg::kArm, {1}); }
void TelemetryPanel::DISARM1Click() { SendCommand(link_.builder, msg::kArm, {0}); }

}  // namespace sky::console
