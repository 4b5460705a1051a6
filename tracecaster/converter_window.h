#pragma once
// "Qlogs Converter", the one window of tracecaster: choose a log, tick the
// column groups and outputs, pick a rate and convert. The conversion itself
// is ConvertLog, the same function the command line uses. After a conversion
// that stopped at damage, "Salvage" converts again past the damaged parts.

#include <QPointer>
#include <QWidget>
#include <filesystem>
#include <functional>

#include "tracecaster/log_map.h"
#include "tracecaster/plot_window.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace sky::trace {

struct ConvertOptions;

struct ConvertResult;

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
    QPushButton* BitBtn3;  // salvage, offered after a conversion that met damage
    QPushButton* BitBtn4;  // plot, offered once a log is loaded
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
    void BitBtn3Click();
    void BitBtn4Click();
    // The plot window of the loaded log, while it is open.
    PlotWindow* plot_window() const { return plot_window_; }
    void c_kmlClick();

    bool converting() const { return converting_; }

private:
    void BuildControls();
    ConvertOptions GatherOptions() const;
    void ShowProgress(int percent);
    // Runs one conversion at a time and shows how it went.
    void RunConversion(const std::function<ConvertResult()>& convert);

    LogChooser choose_log_;
    std::filesystem::path log_path_;  // empty until a log is chosen
    LogMap map_;                      // taken when the log was chosen
    QPointer<PlotWindow> plot_window_;
    bool converting_ = false;
    int shown_percent_ = -1;
};

}  // namespace sky::trace
