#pragma once

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <memory>

namespace quibbet {

// The one status-bar item of the process. It is created at start-up without a
// menu; the sign-in screens install one later. A left click pops the installed
// menu up, a right click brings the main window back.
class TrayHandle : public QObject {
    Q_OBJECT
public:
    static TrayHandle& instance();

    void create(const QIcon& icon);
    // Removes the item from the status bar and empties the slot.
    void remove();
    QSystemTrayIcon* item() const { return m_item.get(); }

    // Replaces the installed menu.
    void setMenu(std::unique_ptr<QMenu> menu);
    QMenu* menu() const { return m_menu.get(); }

    // The text shown next to the icon where the status bar shows one. On
    // Linux the status-notifier title is the application's display name,
    // which the program sets to the same text.
    void setTitle(const QString& title) { m_title = title; }
    QString title() const { return m_title; }

private:
    void onActivated(QSystemTrayIcon::ActivationReason reason);

    std::unique_ptr<QSystemTrayIcon> m_item;
    std::unique_ptr<QMenu> m_menu;
    QString m_title;
};

}  // namespace quibbet
