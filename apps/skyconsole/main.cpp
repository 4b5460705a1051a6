// The ground station. For now a minimal window: the link core is in place,
// the serial connection and the main window come next.
#include <QApplication>
#include <QLabel>
#include <QLocale>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale::c());  // "." as the decimal separator everywhere
    QLabel window("Talvane Q Ground Control Station: the board link is being built.");
    window.setWindowTitle("Talvane Q Ground Control Station");
    window.setMargin(24);
    window.show();
    return app.exec();
}
