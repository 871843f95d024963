#pragma once

class QMainWindow;

namespace quibbet {

// Takes over once the program has created the main window and registered the
// platform services: configures the window, creates the tray item, switches
// close interception on and mounts the root on route "/". Without
// `showWindow` the app waits in the tray until the user asks for the window.
class AppStartup {
public:
    static void run(QMainWindow* window, bool showWindow = true);
};

}  // namespace quibbet
