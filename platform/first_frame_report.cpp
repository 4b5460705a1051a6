#include "platform/first_frame_report.h"

#include <sys/resource.h>

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <fstream>
#include <string>

namespace sky {
namespace {

double CpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The pages the process wrote and shares with no other (heap, stacks, data);
// clean pages of mapped files (the libraries' code) can always be read again
// and are left out.
long PrivateKb() {
    std::ifstream smaps("/proc/self/smaps_rollup");
    for (std::string key; smaps >> key; smaps.ignore(1 << 16, '\n')) {
        if (key != "Private_Dirty:") continue;
        long kb = 0;
        smaps >> kb;
        return kb;
    }
    return 0;
}

// The first paint of the window is what the user sees first; the report
// follows once that paint is done and the event loop is back.
class FirstFrameFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, qApp, [] {
                std::printf("cpu_ms=%.1f private_kb=%ld\n", CpuMs(), PrivateKb());
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return false;
    }
};

}  // namespace

void ReportFirstFrameIfAsked(QWidget& window) {
    if (qEnvironmentVariableIsEmpty(kFirstFrameReportVariable)) return;
    window.installEventFilter(new FirstFrameFilter(&window));
}

}  // namespace sky
