// The start benchmark's yardstick: the smallest Qt window program, one label
// shown, measured the same way as the station.
#include <QApplication>
#include <QLabel>

#include "platform/first_frame_report.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Hello"));
    sky::ReportFirstFrameIfAsked(label);
    label.show();
    return app.exec();
}
