#pragma once
// The always-visible telemetry: attitude row, heading pie, arm state with its
// popup, the radio input and servo output bars and their rate selectors.

#include <QLabel>
#include <QWidget>
#include <array>
#include <functional>

#include "link/link.h"
#include "platform/gauge_widget.h"

class QAction;
class QComboBox;
class QMenu;

namespace sky::console {

// Label37: a click opens the arm popup at the mouse position.
class ClickableLabel : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void(const QPoint& global)> on_click;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

class TelemetryPanel : public QWidget {
public:
    TelemetryPanel(TLink& link, QWidget* horizon_view, QWidget* parent = nullptr);

    void ShowAttitude(const TTelemetry& t);
    void ShowRadioInputs(const TTelemetry& t);
    void ShowServoOutputs(const TTelemetry& t);
    // "ARMED" in red with only "DISARM" offered, or "DISRM" in black with only
    // "ARM". Without a link (linked false) the state is the last one heard:
    // greyed and marked "(no link)"; on a link gone silent it is greyed and
    // marked with its age ("no data 12 s").
    void ShowArmState(bool armed, bool linked, const QString& age = QString());
    // Label37's text for a state.
    static QString ArmStateText(bool armed, bool linked, const QString& age = QString());

    void ARM1Click();
    void DISARM1Click();

    QLabel* Label1;  // roll
    QLabel* Label2;  // pitch
    QLabel* Label3;  // yaw
    QLabel* Label4;  // fourth attitude word
    TGauge* hdg_pie;
    ClickableLabel* Label37;
    QMenu* PopupMenu1;
    QAction* DISARM1;
    QAction* ARM1;
    std::array<TGauge*, 8> rci{};
    std::array<TGauge*, 8> rco{};
    QComboBox* IMUrate;
    QComboBox* RCrate;
    QComboBox* Servorate;

private:
    QWidget* BuildAttitude(QWidget* horizon_view);
    QWidget* BuildChannels(const char* title, const char* prefix, std::array<TGauge*, 8>& bars,
                           QComboBox* rate);

    TLink& link_;
};

// Sends the selector's rate command whenever the user picks an item.
void ConnectRateSelector(QComboBox* selector, TPacketBuilder& builder, uint8_t type);

}  // namespace sky::console
