// tracecaster: the "Qlogs Converter" window.

#include <QApplication>
#include <QMessageBox>
#include <iostream>
#include <utility>

#include "base/suite_version.h"
#include "platform/screen_fit.h"
#include "platform/suite_folders.h"
#include "tracecaster/converter_window.h"
#include "tracecaster/run_guarded.h"

namespace {

// A failure escaping an event handler is shown, and the program carries on.
class ConverterApplication : public QApplication {
public:
    using QApplication::QApplication;
    // Catches exceptions at the single point where Qt hands an event to its receiver, so that none
    // unwinds through the event loop itself.
    bool notify(QObject* receiver, QEvent* event) override {
        // Stays false when the handler throws before the assignment, so Qt is told that the event
        // was not handled.
        bool handled = false;
        sky::trace::RunGuarded([&] { handled = QApplication::notify(receiver, event); },
                               [](const std::string& message) {
                                   // The box runs its own event loop until it is closed, so other
                                   // events can re-enter this method meanwhile.
                                   QMessageBox::critical(activeWindow(), applicationName(),
                                                         QString::fromStdString(message));
                               });
        return handled;
    }
};

}  // namespace

constexpr const char* kUsage =
    "Usage: tracecaster [LOG]\n"
    "The flight log converter: writes chosen columns of a flight log as\n"
    "semicolon-separated text, a KML flight path and the board's terminal output.\n"
    "LOG is a flight log to convert.\n"
    "\n"
    "Options:\n"
    "  --help     show this text\n"
    "  --version  show the suite's version\n";

int main(int argc, char** argv) {
    if (sky::PrintInfoIfAsked(argc, argv, "tracecaster", kUsage)) return 0;
    // Replaced only when the event loop returns; an exception during start-up therefore leaves
    // exit status 1.
    int status = 1;
    sky::trace::RunGuarded(
        [&] {
            // Lives inside the guarded call, so an exception has already destroyed it when the
            // outer handler runs. That handler writes to standard error because no message box can
            // be shown by then.
            ConverterApplication app(argc, argv);
            QApplication::setApplicationName("Qlogs Converter");
            sky::ScreenFit screen_fit;
            // A log named on the command line (a double click on a .qlog) is
            // the first choice; later choices use the open dialog.
            QString log = sky::AbsoluteFileArgument(app.arguments());
            sky::EnterSuiteFolders();
            // The callback holds log by reference and empties it on handing it over, so log must
            // be declared before form and outlive it.
            sky::trace::TForm1 form(nullptr, [&log](QWidget* parent) {
                return log.isEmpty() ? sky::trace::TForm1::ChooseLogFile(parent)
                                     : std::exchange(log, {});
            });
            form.show();
            if (!log.isEmpty()) form.BitBtn1Click();
            status = app.exec();
        },
        [](const std::string& message) { std::cerr << "tracecaster: " << message << '\n'; });
    return status;
}
