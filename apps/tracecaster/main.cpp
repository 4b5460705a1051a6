// tracecaster: the "Qlogs Converter" window.

#include <QApplication>
#include <QMessageBox>
#include <iostream>

#include "tracecaster/converter_window.h"
#include "tracecaster/run_guarded.h"

namespace {

// A failure escaping an event handler is shown, and the program carries on.
class ConverterApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        bool handled = false;
        sky::trace::RunGuarded([&] { handled = QApplication::notify(receiver, event); },
                               [](const std::string& message) {
                                   QMessageBox::critical(activeWindow(), applicationName(),
                                                         QString::fromStdString(message));
                               });
        return handled;
    }
};

}  // namespace

int main(int argc, char** argv) {
    int status = 1;
    sky::trace::RunGuarded(
        [&] {
            ConverterApplication app(argc, argv);
            QApplication::setApplicationName("Qlogs Converter");
            sky::trace::TForm1 form;
            form.show();
            status = app.exec();
        },
        [](const std::string& message) { std::cerr << "tracecaster: " << message << '\n'; });
    return status;
}
