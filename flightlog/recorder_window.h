#pragma once
// "Flight Data Recorder" (TForm7): the buttons and track bar of the recorder
// and player. The state machine is LogRecorder; this window forwards its
// controls to it and shows its display after every change.

#include <QWidget>
#include <functional>

#include "flightlog/log_recorder.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace sky::console {

class TForm7 : public QWidget, private RecorderListener {
    Q_OBJECT
public:
    // Runs the open dialog; returns the chosen file or an empty text.
    using LogChooser = std::function<QString(QWidget* parent)>;

    static QString ChooseLogFile(QWidget* parent);

    explicit TForm7(LogRecorder& recorder, QWidget* parent = nullptr,
                    LogChooser choose_log = &TForm7::ChooseLogFile);
    ~TForm7() override;

    QPushButton* BitBtn1;  // rewind 10 s
    QPushButton* BitBtn2;  // play
    QPushButton* BitBtn3;  // pause
    QPushButton* BitBtn4;  // stop
    QPushButton* BitBtn5;  // the next faster speed
    QPushButton* BitBtn6;  // open
    QPushButton* BitBtn7;  // record
    QSlider* TrackBar1;
    QLabel* Label1;      // total time
    QLabel* Label3;      // status
    QLabel* Label4;      // file name
    QLineEdit* Label5;   // current time; a typed time seeks there
    QLabel* SpeedLabel;  // the replay speed, beside the time
    QComboBox* SpeedBox;

    void BitBtn6Click();
    void BitBtn3Click();
    void BitBtn2Click();
    void BitBtn4Click();
    void BitBtn7Click();
    void TrackBar1Change(int position);
    void TimeTyped();

private:
    void BuildControls();
    void OnRecorderChanged() override;
    void OnRecorderShow() override;

    LogRecorder& recorder_;
    LogChooser choose_log_;
};

}  // namespace sky::console
