// tracecaster: the "Qlogs Converter" window.

#include <QApplication>
#include <utility>

#include "platform/suite_folders.h"
#include "tracecaster/converter_window.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Qlogs Converter");
    // A log named on the command line (a double click on a .qlog) is the
    // first choice; later choices use the open dialog.
    QString log = sky::AbsoluteFileArgument(app.arguments());
    sky::EnterSuiteFolders();
    sky::trace::TForm1 form(nullptr, [&log](QWidget* parent) {
        return log.isEmpty() ? sky::trace::TForm1::ChooseLogFile(parent) : std::exchange(log, {});
    });
    form.show();
    if (!log.isEmpty()) form.BitBtn1Click();
    return app.exec();
}
