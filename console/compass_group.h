#pragma once
// "Compass Setup": the raw samples and centres of the compass calibration,
// with Save (send centres and scales) and Cancel. It appears when samples
// start arriving and is put away by Save or Cancel; samples still arriving
// right after that do not bring it back until the stream has paused.

#include <QGroupBox>

#include "link/link.h"

class QLabel;
class QPushButton;

namespace sky::console {

class CompassGroup : public QGroupBox {
public:
    CompassGroup(TLink& link, QWidget* parent = nullptr);

    // Type 35 arrived: show the values, and the group unless it was just put away.
    void ShowSample(const TCompassCal& cal);
    // Once a second: a second without samples ends the calibration run.
    void SecondElapsed();

    void Button10Click();  // Save
    void Button9Click();   // Cancel

    QLabel* magx;
    QLabel* magy;
    QLabel* magz;
    QLabel* magxc;
    QLabel* magyc;
    QLabel* magzc;
    QPushButton* Button10;
    QPushButton* Button9;

private:
    void PutAway();

    TLink& link_;
    bool put_away_ = false;
    bool sample_this_second_ = false;
};

}  // namespace sky::console
