/*
 * Feeds a second serial port with one GPS sentence per telemetry record and shows the latest
 * sentence and the free buffer space. Start has the factory make a new port, connects its signals
 * and opens it; Stop closes it but keeps the object until the next Start replaces it. The free
 * space doubles as the test for an open port: it is 0 without one, and both the buttons and the
 * writing go by it.
 */
#include "mission/nmea_output.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <array>

#include "platform/elided_label.h"

namespace sky::console {

TNmeaOutput::TNmeaOutput(LinkPortFactory make_port, const PortNameProvider& port_names,
                         std::function<void(const QString&)> show_error, UtcClock clock,
                         QWidget* parent)
    : QGroupBox("GPS NMEA output", parent),
      make_port_(std::move(make_port)),
      show_error_(std::move(show_error)),
      clock_(std::move(clock)) {
    ComboBox2 = new QComboBox(this);
    ComboBox2->setObjectName("ComboBox2");
    SetPortNames(port_names());
    Button10 = new QPushButton("Start", this);
    Button10->setObjectName("Button10");
    Button11 = new QPushButton("Stop", this);
    Button11->setObjectName("Button11");
    Button11->setEnabled(false);
    // Elided: the sentence is longer than the window is wide at 1280 x 720.
    Label6 = new ElidedLabel(this);
    Label6->setText("NMEA string");
    Label6->setObjectName("Label6");
    Label7 = new QLabel("free bytes", this);
    Label7->setObjectName("Label7");

    auto* grid = new QGridLayout(this);
    grid->addWidget(ComboBox2, 0, 0);
    grid->addWidget(Button10, 0, 1);
    grid->addWidget(Button11, 0, 2);
    grid->addWidget(Label6, 1, 0, 1, 3);
    grid->addWidget(Label7, 2, 0, 1, 3);
    connect(Button10, &QPushButton::clicked, this, &TNmeaOutput::Button10Click);
    connect(Button11, &QPushButton::clicked, this, &TNmeaOutput::Button11Click);
}

TNmeaOutput::~TNmeaOutput() {
    if (Comm2) Comm2->Close();
}

// An empty list selects index -1, so Start would then hand the factory an empty device name.
void TNmeaOutput::SetPortNames(const QStringList& names) {
    ComboBox2->clear();
    ComboBox2->addItems(names);
    ComboBox2->setCurrentIndex(ComboBox2->count() > 0 ? 0 : -1);
}

int TNmeaOutput::FreeOutputSpace() const {
    if (!Comm2 || !Comm2->IsOpen()) return 0;
    // A backlog larger than the buffer counts as 0 instead of going negative. With 4,000 bytes
    // waiting, 96 are free, too few for SendNmeaFix to write.
    return static_cast<int>(std::max<int64_t>(0, kOutputBufferSize - Comm2->BytesToWrite()));
}

void TNmeaOutput::ShowPortState(bool open) {
    Button10->setEnabled(!open);
    Button11->setEnabled(open);
}

void TNmeaOutput::Button10Click() {
    // The old port object lives until the assignment below, so it has to release the device first
    // or reopening the same one could fail.
    if (Comm2) Comm2->Close();
    Comm2 = make_port_(ComboBox2->currentText());
    if (!Comm2) return;
    // Connected before opening, so that data or a failure arriving right after it is not missed.
    connect(Comm2.get(), &LinkPort::RxChar, this, &TNmeaOutput::Comm2RxChar);
    connect(Comm2.get(), &LinkPort::Failed, this, &TNmeaOutput::Comm2Failed);
    QString error;
    if (!Comm2->Open(&error)) {
        show_error_(error);
        return;
    }
    if (FreeOutputSpace() > 10) ShowPortState(true);
}

void TNmeaOutput::Button11Click() {
    if (Comm2) Comm2->Close();
    if (FreeOutputSpace() == 0) ShowPortState(false);
}

void TNmeaOutput::Comm2RxChar() {
    std::array<uint8_t, 256> sink;
    while (Comm2 && Comm2->BytesAvailable() > 0) {
        // Incoming bytes are read only to be thrown away. Stopping at a result of 0 or less
        // prevents an endless loop when bytes are reported but cannot be read.
        if (Comm2->Read(sink.data(), static_cast<int64_t>(sink.size())) <= 0) break;
    }
}

void TNmeaOutput::Comm2Failed(const QString& message) {
    // Comm2 must not be destroyed here, since this slot is called from its own signal.
    ShowPortState(false);
    show_error_(message);
}

void TNmeaOutput::SendNmeaFix(const TTelemetry& t) {
    TNmeaFix fix{t.lat, t.lon, t.fix_valid, static_cast<double>(t.spd_g), t.heading};
    std::string sentence = BuildRmcSentence(fix, clock_());
    Label6->setText(QString::fromStdString(sentence));
    sentence += "\r\n";
    // More than 100 free bytes also proves that Comm2 exists and is open. A sentence that does not
    // fit is dropped whole, though the label still shows it.
    if (FreeOutputSpace() > 100) {
        Comm2->Write({reinterpret_cast<const uint8_t*>(sentence.data()), sentence.size()});
    }
    Label7->setText(QString::number(FreeOutputSpace()));
}

}  // namespace sky::console
