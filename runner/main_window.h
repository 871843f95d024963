#pragma once

#include <QMainWindow>

namespace quibbet {

// The program's one main window. It keeps no state of its own: the app sets
// its size, title and close handling and fills it with its screens.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
};

}  // namespace quibbet
