#include "tray_handle.h"

#include <QCursor>

#include "core/window_manager.h"

namespace quibbet {

TrayHandle& TrayHandle::instance() {
    static TrayHandle* handle = new TrayHandle();  // lives as long as the process
    return *handle;
}

void TrayHandle::create(const QIcon& icon) {
    m_item = std::make_unique<QSystemTrayIcon>(icon);
    m_item->setToolTip(tr("Quibbet running..."));
    connect(m_item.get(), &QSystemTrayIcon::activated, this, &TrayHandle::onActivated);
    m_item->show();
}

void TrayHandle::remove() {
    if (m_item) {
        m_item->hide();
        m_item.reset();
    }
}

void TrayHandle::setMenu(std::unique_ptr<QMenu> menu) {
    if (m_menu) {
        // An entry of the old menu may be the one that installs the new menu:
        // it goes once its signal has been delivered.
        m_menu->hide();
        m_menu.release()->deleteLater();
    }
    m_menu = std::move(menu);
}

void TrayHandle::onActivated(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
        case QSystemTrayIcon::Trigger:
            if (m_menu) {
                m_menu->popup(QCursor::pos());
            }
            break;
        case QSystemTrayIcon::Context:
            WindowManager::instance().show();
            WindowManager::instance().focus();
            break;
        default:
            break;
    }
}

}  // namespace quibbet
