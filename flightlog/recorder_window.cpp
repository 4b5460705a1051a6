#include "flightlog/recorder_window.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include "flightlog/media_icons.h"
#include "platform/centre_on_parent.h"

namespace sky::console {

QString TForm7::ChooseLogFile(QWidget* parent) {
    return QFileDialog::getOpenFileName(parent, QString(), ".", "Talvane Q logfile (*.qlog *.qlg)");
}

TForm7::TForm7(LogRecorder& recorder, QWidget* parent, LogChooser choose_log)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint),
      recorder_(recorder),
      choose_log_(std::move(choose_log)) {
    setWindowTitle("Flight Data Recorder");
    CentreOnParentAtFirstShow(this);
    BuildControls();
    recorder_.SetListener(this);
    OnRecorderChanged();
}

TForm7::~TForm7() { recorder_.SetListener(nullptr); }

void TForm7::BuildControls() {
    auto button = [this](const char* name, MediaSymbol symbol) {
        auto* b = new QPushButton(this);
        b->setObjectName(name);
        b->setIcon(MediaIcon(symbol));
        b->setIconSize({20, 20});
        return b;
    };
    BitBtn6 = button("BitBtn6", MediaSymbol::eject);
    BitBtn1 = button("BitBtn1", MediaSymbol::rewind);
    BitBtn2 = button("BitBtn2", MediaSymbol::play);
    BitBtn3 = button("BitBtn3", MediaSymbol::pause);
    BitBtn4 = button("BitBtn4", MediaSymbol::stop);
    BitBtn5 = button("BitBtn5", MediaSymbol::fast_forward);
    BitBtn7 = button("BitBtn7", MediaSymbol::record);

    TrackBar1 = new QSlider(Qt::Horizontal, this);
    TrackBar1->setObjectName("TrackBar1");
    TrackBar1->setTickPosition(QSlider::TicksBelow);

    auto label = [this](const char* name, const char* text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(name);
        return l;
    };
    Label5 = label("Label5", "0:00:00");
    Label1 = label("Label1", "0:00:00");
    Label3 = label("Label3", "Ready");
    Label4 = label("Label4", "");

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {BitBtn6, BitBtn1, BitBtn2, BitBtn3, BitBtn4, BitBtn5, BitBtn7}) {
        buttons->addWidget(b);
    }
    auto* times = new QHBoxLayout;
    times->addWidget(Label5);
    times->addWidget(TrackBar1, 1);
    times->addWidget(Label1);
    auto* status = new QHBoxLayout;
    status->addWidget(Label3);
    status->addStretch(1);
    status->addWidget(Label4);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addLayout(times);
    layout->addLayout(status);

    connect(BitBtn6, &QPushButton::clicked, this, &TForm7::BitBtn6Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TForm7::BitBtn3Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TForm7::BitBtn2Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TForm7::BitBtn4Click);
    connect(BitBtn7, &QPushButton::clicked, this, &TForm7::BitBtn7Click);
    connect(TrackBar1, &QSlider::valueChanged, this, &TForm7::TrackBar1Change);
}

void TForm7::BitBtn6Click() {
    QString file = choose_log_(this);
    if (file.isEmpty()) return;
    recorder_.Open(file.toStdString());
}

void TForm7::BitBtn3Click() { recorder_.Pause(); }
void TForm7::BitBtn2Click() { recorder_.Play(); }
void TForm7::BitBtn4Click() { recorder_.Stop(); }
void TForm7::BitBtn7Click() { recorder_.Record(); }
void TForm7::TrackBar1Change(int position) { recorder_.TrackBarChanged(position); }

void TForm7::OnRecorderChanged() {
    const TRecorderDisplay& d = recorder_.display();
    Label3->setText(QString::fromStdString(d.status));
    Label4->setText(QString::fromStdString(d.file_label));
    Label5->setText(QString::fromStdString(LogTimeText(d.current_time)));
    Label1->setText(QString::fromStdString(LogTimeText(d.total_time)));
    {
        // Positions set by the recorder are not seeks.
        QSignalBlocker block(TrackBar1);
        TrackBar1->setRange(0, d.track_max);
        TrackBar1->setTickInterval(d.tick_spacing);
        TrackBar1->setValue(d.track_position);
    }
    QPushButton* order[kRecorderButtonCount] = {BitBtn6, BitBtn3, BitBtn2, BitBtn4,
                                                BitBtn7, BitBtn1, BitBtn5};
    for (int i = 0; i < kRecorderButtonCount; ++i) order[i]->setEnabled(d.enabled[i]);
}

void TForm7::OnRecorderShow() {
    if (isHidden()) show();
}

}  // namespace sky::console
