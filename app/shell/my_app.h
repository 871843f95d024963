#pragma once

#include <QWidget>

namespace quibbet {

class Navigator;
class RouteTable;
namespace ui {
class ToastHost;
}

// The application root: the navigator that holds every screen, with the toast
// host above it. While mounted it listens for the window's close button and
// for addresses of the app's URL scheme.
class MyApp : public QWidget {
    Q_OBJECT
public:
    MyApp(RouteTable routes, QWidget* parent = nullptr);
    ~MyApp() override;

    Navigator* navigator() const { return m_navigator; }
    ui::ToastHost* toastHost() const { return m_toasts; }

    // The close button while prevent-close is on: the tray item goes, the
    // window closes and the process ends with status 0.
    void handleCloseRequest();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void listenForUrls();

    Navigator* m_navigator;
    ui::ToastHost* m_toasts;
};

}  // namespace quibbet
