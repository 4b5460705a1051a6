#pragma once
// "Measurements && Modes": power and link quality, the power rate selector,
// the flight mode popup, OSD screen selection and the LED sequencer toggle.

#include <QGroupBox>

#include "link/link.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;

namespace sky::console {

class MeasurementsGroup : public QGroupBox {
public:
    MeasurementsGroup(TLink& link, QWidget* parent = nullptr);

    void ShowPower(const TTelemetry& t);  // 36

    // Sends flight mode m (0 Manual .. 6 Auto), as the popup items do.
    void FlightModeClick(uint8_t mode);
    void OsdSelectClick(uint8_t screen);  // Button25..27 (0..2), Button5 (255)
    void Button23Click();                 // LED sw

    QLabel* Label42;  // Vbat1
    QLabel* Label43;  // Current
    QLabel* Label48;  // mAh
    QLabel* Label49;  // Vbat2
    QLabel* Label50;  // RSSI
    QComboBox* VOLTrate;
    QPushButton* FlightModeButton;
    QMenu* PopupMenu2;
    QPushButton* Button25;
    QPushButton* Button26;
    QPushButton* Button27;
    QPushButton* Button5;
    QPushButton* Button23;

private:
    TLink& link_;
};

}  // namespace sky::console
