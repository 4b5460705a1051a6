#pragma once
// "Navigation": barometric and GPS values, flight mode, the navigation and
// GPS rate selectors, and the HOM and zero commands.

#include <QGroupBox>

#include "link/link.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace sky::console {

class NavigationGroup : public QGroupBox {
public:
    NavigationGroup(TLink& link, QWidget* parent = nullptr);

    void ShowNavigation(const TTelemetry& t);  // 33
    void ShowGps(const TTelemetry& t);         // 34

    void Button14Click();  // HOM
    void Button21Click();  // zero

    QLabel* alt_asl;
    QLabel* temp_c;
    QLabel* gps_spd;
    QLabel* air_spd;
    QLabel* gpsfix;
    QLabel* numsats;
    QLabel* hdop;
    QLabel* lat_l;
    QLabel* lon_l;
    QLabel* alt_g;
    QLabel* spd_g;
    QLabel* hdg_g;
    QLabel* flightmode_t;
    QComboBox* NAVrate;
    QComboBox* CRDrate;
    QPushButton* Button14;
    QPushButton* Button21;

private:
    TLink& link_;
};

}  // namespace sky::console
