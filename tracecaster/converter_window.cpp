#include "tracecaster/converter_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "flightlog/log_format.h"
#include "flightlog/log_reader.h"
#include "tracecaster/convert_log.h"
#include "tracecaster/convert_report.h"
#include "tracecaster/plot_window.h"

namespace sky::trace {
namespace {

// Marks the window busy for a scope. A failure thrown out of the work is
// shown by the application; the window must still take the next request.
struct Busy {
    explicit Busy(bool& flag) : flag(flag) { flag = true; }
    ~Busy() { flag = false; }
    bool& flag;
};

}  // namespace

QString TForm1::ChooseLogFile(QWidget* parent) {
    return QFileDialog::getOpenFileName(parent, QString(), ".", "Talvane Q logfile (*.qlog *.qlg)");
}

TForm1::TForm1(QWidget* parent, LogChooser choose_log)
    : QWidget(parent), choose_log_(std::move(choose_log)) {
    setWindowTitle("Qlogs Converter");
    BuildControls();
}

void TForm1::BuildControls() {
    auto named = [](QWidget* w, const char* name) {
        w->setObjectName(name);
        return w;
    };
    BitBtn1 = new QPushButton("Select", this);
    named(BitBtn1, "BitBtn1")->setToolTip("Select Qlog file");
    Edit1 = new QLineEdit("empty", this);
    named(Edit1, "Edit1")->setToolTip("Output filename +.CSV");
    Label2 = new QLabel("Freq", this);
    named(Label2, "Label2");
    ComboBox1 = new QComboBox(this);
    named(ComboBox1, "ComboBox1")->setToolTip("Records per second");
    for (const RateItem& item : kOutputRateItems) {
        ComboBox1->addItem(QString::fromUtf8(item.text.data(), static_cast<int>(item.text.size())));
    }
    ComboBox1->setCurrentIndex(0);
    BitBtn2 = new QPushButton("Process", this);
    named(BitBtn2, "BitBtn2")->setToolTip("Process selected Qlog file");
    BitBtn3 = new QPushButton("Salvage", this);
    named(BitBtn3, "BitBtn3")->setToolTip("Convert again past the damaged parts of the log");
    BitBtn3->setEnabled(false);
    BitBtn4 = new QPushButton("Plot", this);
    named(BitBtn4, "BitBtn4")->setToolTip("Plot the log's columns against time");
    BitBtn4->setEnabled(false);
    Label1 = new QLabel("0:00:00", this);
    named(Label1, "Label1");
    Label3 = new QLabel("Ready", this);
    named(Label3, "Label3");

    auto* filter = new QGroupBox("Data Filter", this);
    auto box = [filter](QCheckBox*& slot, const char* name, const char* text) {
        slot = new QCheckBox(text, filter);
        slot->setObjectName(name);
    };
    box(c_att, "c_att", "Attitude");
    box(c_rci, "c_rci", "RC input");
    box(c_rco, "c_rco", "Servo out");
    box(c_nav, "c_nav", "Navigation");
    box(c_gps, "c_gps", "GPS");
    box(c_raw, "c_raw", "RAW sensors");
    box(c_pow, "c_pow", "Power");
    box(c_dbg, "c_dbg", "Debug");
    box(c_kml, "c_kml", "create KML file");
    box(c_log, "c_log", "Terminal");
    c_att->setChecked(true);
    auto* grid = new QGridLayout(filter);
    QCheckBox* order[] = {c_att, c_rci, c_rco, c_nav, c_gps, c_raw, c_pow, c_dbg, c_kml, c_log};
    for (int i = 0; i < 10; ++i) grid->addWidget(order[i], i % 5, i / 5);

    auto* top = new QHBoxLayout;
    top->addWidget(BitBtn1);
    top->addWidget(Edit1, 1);
    top->addWidget(Label2);
    top->addWidget(ComboBox1);
    top->addWidget(BitBtn2);
    top->addWidget(BitBtn3);
    top->addWidget(BitBtn4);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Label1);
    bottom->addStretch(1);
    bottom->addWidget(Label3);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(filter);
    layout->addLayout(bottom);

    connect(BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TForm1::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TForm1::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TForm1::BitBtn4Click);
    connect(c_kml, &QCheckBox::clicked, this, &TForm1::c_kmlClick);
}

void TForm1::BitBtn1Click() {
    if (converting_) return;  // the running conversion keeps its log
    QString file = choose_log_(this);
    if (file.isEmpty()) return;
    log_path_ = file.toStdString();
    BitBtn3->setEnabled(false);
    std::optional<LogMap> map = MapLog(log_path_, false);
    map_ = map ? std::move(*map) : LogMap{};
    BitBtn4->setEnabled(map.has_value());
    if (!map) {
        Label3->setText("Invalid file");
        return;
    }
    Label1->setText(QString::fromStdString(LogTimeText(map_.records())));
    Label3->setText("File Loaded");
    Edit1->setText(QString::fromStdString(log_path_.filename().string()));
}

ConvertOptions TForm1::GatherOptions() const {
    ConvertOptions o;
    o.groups = {c_att->isChecked(), c_rci->isChecked(), c_rco->isChecked(), c_nav->isChecked(),
                c_gps->isChecked(), c_raw->isChecked(), c_pow->isChecked(), c_dbg->isChecked()};
    o.kml = c_kml->isChecked();
    o.terminal = c_log->isChecked();
    int rate = std::max(0, ComboBox1->currentIndex());
    o.rate_divisor = kOutputRateItems[static_cast<size_t>(rate) % kOutputRateItems.size()].divisor;
    return o;
}

void TForm1::BitBtn2Click() {
    RunConversion([this] {
        return ConvertLog(log_path_, map_, Edit1->text().toStdString(), GatherOptions(),
                          [this](int p) { ShowProgress(p); });
    });
}

void TForm1::BitBtn3Click() {
    RunConversion([this] {
        return ConvertLogFile(log_path_, Edit1->text().toStdString(), GatherOptions(), true,
                              [this](int p) { ShowProgress(p); });
    });
    BitBtn3->setEnabled(false);  // the salvage found all there is to find
}

void TForm1::BitBtn4Click() {
    if (converting_) return;
    const std::unique_ptr<LogReader> log = OpenLog(log_path_);
    const ConvertStatus refused = log == nullptr                     ? ConvertStatus::invalid_file
                                  : HoldsNoRecord(*log, map_, false) ? ConvertStatus::not_a_log
                                                                     : ConvertStatus::finished;
    if (refused != ConvertStatus::finished) {
        Label3->setText(QString::fromStdString(ConvertStatusText(refused)));
        return;
    }
    FlightValues flight;
    {
        // The progress lets events run: no other log or conversion meanwhile.
        const Busy busy(converting_);
        shown_percent_ = -1;
        flight = ReadFlightValues(*log, map_, [this](int p) { ShowProgress(p); });
    }
    Label3->setText(flight.status == ConvertStatus::corrupt
                        ? QString::fromStdString(ConvertStatusText(ConvertStatus::corrupt))
                        : QString("Plotted"));
    if (plot_window_ != nullptr) plot_window_->close();
    plot_window_ = new PlotWindow(std::move(flight),
                                  QString::fromStdString(log_path_.filename().string()), this);
    plot_window_->setAttribute(Qt::WA_DeleteOnClose);
    plot_window_->show();
}

void TForm1::RunConversion(const std::function<ConvertResult()>& convert) {
    // The window stays responsive during a conversion; a second one then
    // would write the same files at the same time, so it is refused.
    if (converting_) return;
    const Busy busy(converting_);
    shown_percent_ = -1;
    const ConvertResult result = convert();
    Label3->setText(QString::fromStdString(ReportText(result)));
    BitBtn3->setEnabled(result.status == ConvertStatus::corrupt ||
                        (result.status == ConvertStatus::finished && !result.map.whole()));
}

void TForm1::ShowProgress(int percent) {
    if (percent == shown_percent_) return;
    shown_percent_ = percent;
    Label3->setText(QString::number(percent) + "%");
    QCoreApplication::processEvents();
}

void TForm1::c_kmlClick() {
    if (c_kml->isChecked()) c_gps->setChecked(true);
}

}  // namespace sky::trace
