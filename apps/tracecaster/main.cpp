// tracecaster: the "Qlogs Converter" window.

#include <QApplication>

#include "tracecaster/converter_window.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Qlogs Converter");
    sky::trace::TForm1 form;
    form.show();
    return app.exec();
}
