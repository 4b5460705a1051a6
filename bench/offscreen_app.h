#pragma once
// The one application object a benchmark binary with windows needs, drawn
// off screen; every benchmark file of the binary shares it.

#include <QApplication>

namespace sky::bench {

inline QApplication& OffscreenApp() {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

}  // namespace sky::bench
