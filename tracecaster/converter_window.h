#pragma once
// "Qlogs Converter", the one window of tracecaster: choose a log, tick the
// column groups and outputs, pick a rate and convert. The conversion itself
// is ConvertLog, the same function the command line uses.

#include <QWidget>
#include <filesystem>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace sky::trace {

struct ConvertOptions;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // Runs the open dialog; returns the chosen file or an empty text.
    using LogChooser = std::function<QString(QWidget* parent)>;

    static QString ChooseLogFile(QWidget* parent);

    explicit TForm1(QWidget* parent = nullptr, LogChooser choose_log = &TForm1::ChooseLogFile);

    QPushButton* BitBtn1;  // select
    QLineEdit* Edit1;      // output base name
    QLabel* Label2;
    QComboBox* ComboBox1;  // rate
    QPushButton* BitBtn2;  // process
    QLabel* Label1;        // duration
    QLabel* Label3;        // status and progress
    QCheckBox* c_att;
    QCheckBox* c_rci;
    QCheckBox* c_rco;
    QCheckBox* c_nav;
    QCheckBox* c_gps;
    QCheckBox* c_raw;
    QCheckBox* c_pow;
    QCheckBox* c_dbg;
    QCheckBox* c_kml;
    QCheckBox* c_log;

    void BitBtn1Click();
    void BitBtn2Click();
    void c_kmlClick();

    bool converting() const { return converting_; }

private:
    void BuildControls();
    ConvertOptions GatherOptions() const;
    void ShowProgress(int percent);

    LogChooser choose_log_;
    std::filesystem::path log_path_;  // empty until a log is chosen
    int32_t record_count_ = 0;
    bool converting_ = false;
    int shown_percent_ = -1;
};

}  // namespace sky::trace
