/*
 * Shows the recorder's state and turns clicks, slider moves and typed times into calls on it. The
 * window keeps no playback state of its own: a control calls the recorder, and the recorder's
 * notification brings the result back through OnRecorderChanged, which refreshes the controls from
 * display(). Because that refresh also sets the controls that send commands, the code has to tell
 * the user's changes from its own, for the slider, the speed box and the time field alike.
 */
#include "flightlog/recorder_window.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include "flightlog/media_icons.h"
#include "platform/centre_on_parent.h"
#include "platform/dialog_owner.h"

namespace sky::console {

// Default for the constructor's choose_log. The dialog starts in the working folder and gives an
// empty text when cancelled.
QString TForm7::ChooseLogFile(QWidget* parent) {
    return QFileDialog::getOpenFileName(DialogOwner(parent), QString(), ".", "Talvane Q logfile (*.qlog *.qlg)");
}

TForm7::TForm7(LogRecorder& recorder, QWidget* parent, LogChooser choose_log)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint),
      recorder_(recorder),
      choose_log_(std::move(choose_log)) {
    setWindowTitle("Flight Data Recorder");
    CentreOnParentAtFirstShow(this);
    BuildControls();
    // The controls must exist by now, since a notification writes to them. SetListener only stores
    // the pointer, so the first refresh is made by hand.
    recorder_.SetListener(this);
    OnRecorderChanged();
}

// The recorder holds a plain pointer to this window, so it is withdrawn here; the recorder must
// outlive the window.
TForm7::~TForm7() { recorder_.SetListener(nullptr); }

void TForm7::BuildControls() {
    // The object name repeats the member's name, so a control can be found by it among the
    // window's children.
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
    Label5 = new QLineEdit("0:00:00", this);
    Label5->setObjectName("Label5");
    Label5->setToolTip("Type a time (H:MM:SS) and press Enter to go there");
    Label5->setMaximumWidth(Label5->fontMetrics().horizontalAdvance("0000:00:00") + 12);
    SpeedLabel = label("SpeedLabel", "");
    SpeedBox = new QComboBox(this);
    SpeedBox->setObjectName("SpeedBox");
    SpeedBox->setToolTip("Replay speed");
    for (const ReplaySpeed& speed : kReplaySpeeds) SpeedBox->addItem(QString::fromUtf8(speed.text));
    Label1 = label("Label1", "0:00:00");
    Label3 = label("Label3", "Ready");
    Label4 = label("Label4", "");

    // The row layouts start without a parent; addLayout below hands them to the main layout, which
    // belongs to the window.
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {BitBtn6, BitBtn1, BitBtn2, BitBtn3, BitBtn4, BitBtn5, BitBtn7}) {
        buttons->addWidget(b);
    }
    buttons->addWidget(SpeedBox);
    auto* times = new QHBoxLayout;
    times->addWidget(Label5);
    times->addWidget(SpeedLabel);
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
    // valueChanged also fires when code moves the slider, which is why OnRecorderChanged blocks
    // its signals.
    connect(TrackBar1, &QSlider::valueChanged, this, &TForm7::TrackBar1Change);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { recorder_.Rewind(); });
    connect(BitBtn5, &QPushButton::clicked, this, [this] { recorder_.FastForward(); });
    // activated fires only when the user picks an entry, so setCurrentIndex in OnRecorderChanged
    // does not come back as a speed command.
    connect(SpeedBox, &QComboBox::activated, this,
            [this](int index) { recorder_.SetSpeed(index); });
    // editingFinished comes on Enter and also when the field loses focus; TimeTyped sorts out the
    // cases where nothing was typed.
    connect(Label5, &QLineEdit::editingFinished, this, &TForm7::TimeTyped);
}

void TForm7::BitBtn6Click() {
    QString file = choose_log_(this);
    // A cancelled dialog leaves the recorder as it was.
    if (file.isEmpty()) return;
    recorder_.Open(file.toStdString());
}

void TForm7::BitBtn3Click() { recorder_.Pause(); }
void TForm7::BitBtn2Click() { recorder_.Play(); }
void TForm7::BitBtn4Click() { recorder_.Stop(); }
void TForm7::BitBtn7Click() { recorder_.Record(); }
void TForm7::TrackBar1Change(int position) { recorder_.TrackBarChanged(position); }

void TForm7::TimeTyped() {
    // The modified flag is set by the user's edits and cleared by setText, so merely clicking into
    // the field and leaving it does not seek.
    if (!Label5->isModified()) return;
    const QString text = Label5->text();
    // Cleared first, so that the recorder's answer shows the time again.
    Label5->setModified(false);
    recorder_.SeekToTime(text.toStdString());
}

void TForm7::OnRecorderChanged() {
    const TRecorderDisplay& d = recorder_.display();
    Label3->setText(QString::fromStdString(d.status));
    Label4->setText(QString::fromStdString(d.file_label));
    // A time being typed is not overwritten by the running replay.
    if (!Label5->isModified()) {
        // setText leaves the modified flag clear, so the next refresh may write here again.
        Label5->setText(QString::fromStdString(LogTimeText(d.current_time)));
    }
    // The speed indexes the table directly, and SpeedBox was filled from the same table in the
    // same order, so one index serves both.
    SpeedLabel->setText(QString::fromUtf8(kReplaySpeeds[d.speed].text));
    SpeedBox->setCurrentIndex(d.speed);
    Label1->setText(QString::fromStdString(LogTimeText(d.total_time)));
    {
        // Positions set by the recorder are not seeks.
        QSignalBlocker block(TrackBar1);
        // The range goes first because setValue clamps to it: with an old maximum of 100, a
        // position of 250 would end up at 100. Shrinking the range can move the value too, so it
        // also needs the blocker.
        TrackBar1->setRange(0, d.track_max);
        TrackBar1->setTickInterval(d.tick_spacing);
        TrackBar1->setValue(d.track_position);
    }
    // This must follow the order of RecorderButton, not the order on screen: enabled[1] is
    // kPauseButton and so BitBtn3, although BitBtn1 stands second in the row.
    QPushButton* order[kRecorderButtonCount] = {BitBtn6, BitBtn3, BitBtn2, BitBtn4,
                                                BitBtn7, BitBtn1, BitBtn5};
    for (int i = 0; i < kRecorderButtonCount; ++i) order[i]->setEnabled(d.enabled[i]);
}

void TForm7::OnRecorderShow() {
    // A window that is already shown is left alone, so repeated requests have no further effect.
    if (isHidden()) show();
}

}  // namespace sky::console
