/*
 * Sets up the program's main window under a fixed object name.
 */
#include "main_window.h"

namespace quibbet {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("MainWindow"));
}

}  // namespace quibbet
