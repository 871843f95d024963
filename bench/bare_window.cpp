// The floor for the start-up benchmark: the least a Qt 6 Widgets program does
// to put a 1280 x 720 window on screen.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare"));
    window.resize(1280, 720);
    window.show();
    return QApplication::exec();
}
