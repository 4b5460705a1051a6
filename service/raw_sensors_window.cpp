/*
 * Builds a group box per sensor and fills its labels from the samples as they come. OnRawSample
 * turns the telemetry into readings, passes them through noise_ and writes values and noise by the
 * same index. The constructor must therefore create the labels in the order RawReadingsOf uses.
 */
#include "service/raw_sensors_window.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "console/board_commands.h"
#include "link/message_types.h"

namespace sky::console {
namespace {

struct SensorGroup {
    const char* caption;
    int first_value;  // number of the X value label; its noise label is 3 higher
};
// Must stay in the order of RawReadings, because the label index runs on across the groups.
constexpr SensorGroup kGroups[] = {{"Gyroscope", 7}, {"Accelerometer", 14}, {"Magnetometer", 26}};

QLabel* NamedLabel(QWidget* parent, int number) {
    auto* label = new QLabel(QStringLiteral("0"), parent);
    label->setObjectName(QStringLiteral("Label%1").arg(number));
    label->setMinimumWidth(60);
    return label;
}

}  // namespace

TForm6::TForm6(TLink& link, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint),
      link_(link) {
    setObjectName(QStringLiteral("TForm6"));
    setWindowTitle(QStringLiteral("Raw sensors data"));
    auto* layout = new QVBoxLayout(this);
    size_t reading = 0;
    for (const SensorGroup& g : kGroups) {
        auto* box = new QGroupBox(QString::fromLatin1(g.caption), this);
        auto* grid = new QGridLayout(box);
        // reading is not reset per group: accelerometer Y lands at 3 + 1 = 4.
        for (int axis = 0; axis < 3; ++axis, ++reading) {
            const QString name = QString(QChar(u'X' + axis));
            grid->addWidget(new QLabel(name, box), axis, 0);
            value_labels[reading] = NamedLabel(box, g.first_value + axis);
            grid->addWidget(value_labels[reading], axis, 1);
            grid->addWidget(new QLabel(QStringLiteral("D") + name, box), axis, 2);
            noise_labels[reading] = NamedLabel(box, g.first_value + 3 + axis);
            grid->addWidget(noise_labels[reading], axis, 3);
        }
        layout->addWidget(box);
    }
    Button1 = new QPushButton(QStringLiteral("Stop and Close"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    layout->addWidget(Button1);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    setFixedSize(sizeHint());
}

void TForm6::OnRawSample(const TTelemetry& telemetry) {
    if (isHidden()) show();
    const RawReadings current = RawReadingsOf(telemetry);
    // Comes before the labels are written, so noise() already includes this sample.
    noise_.Apply(current);
    for (size_t i = 0; i < kRawReadingCount; ++i) {
        value_labels[i]->setText(QString::number(current[i]));
        noise_labels[i]->setText(QString::number(noise_.noise()[i]));
    }
}

void TForm6::Button1Click() {
    // Closing the window by other means sends nothing; this command is what asks the board to
    // stop.
    SendCommand(link_.builder, msg::kConfigWrite, {block::kRawSensors, 0});
    close();
}

void TForm6::showEvent(QShowEvent* event) {
    // Centres on the first show only, so later the window stays where the user left it. Without a
    // screen placed_ stays false and the next show tries again.
    if (!placed_ && screen() != nullptr) {
        placed_ = true;
        move(screen()->availableGeometry().center() - rect().center());
    }
    QWidget::showEvent(event);
}

}  // namespace sky::console
