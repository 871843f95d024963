/*
 * Wraps the main window behind a single object that also filters its events. attach() comes first:
 * until then, and again once the window is destroyed and the QPointer turns null, the window calls
 * do nothing. A close event is either let through or turned into closeRequested(), depending on
 * the prevent-close flag.
 */
#include "window_manager.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

namespace quibbet {

WindowManager& WindowManager::instance() {
    static WindowManager* manager = new WindowManager();  // lives as long as the process
    return *manager;
}

void WindowManager::attach(QWidget* window) {
    // Without this, the previous window would keep sending its events through this filter.
    if (m_window) {
        m_window->removeEventFilter(this);
    }
    m_window = window;
    // Attaching resets the flag, so setPreventClose(true) has to follow attach().
    m_preventClose = false;
    if (m_window) {
        m_window->installEventFilter(this);
    }
}

void WindowManager::setSize(QSize size) {
    if (m_window) {
        m_window->resize(size);
    }
}

void WindowManager::setMinimumSize(QSize size) {
    if (m_window) {
        m_window->setMinimumSize(size);
    }
}

void WindowManager::center() {
    if (!m_window) {
        return;
    }
    QScreen* screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        return;
    }
    // The frame includes the title bar and borders, and move() also positions the frame, so the
    // whole window is centred in the area left free by panels.
    QRect frame = m_window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    m_window->move(frame.topLeft());
}

void WindowManager::setTitle(const QString& title) {
    if (m_window) {
        m_window->setWindowTitle(title);
    }
}

void WindowManager::show() {
    if (m_window) {
        m_window->show();
    }
}

void WindowManager::hide() {
    if (m_window) {
        m_window->hide();
    }
}

void WindowManager::focus() {
    if (m_window) {
        m_window->raise();
        m_window->activateWindow();
    }
}

// This goes through eventFilter() too: while prevent-close is on, it only leads to
// closeRequested(). Turn the flag off first to really close the window.
void WindowManager::close() {
    if (m_window) {
        m_window->close();
    }
}

bool WindowManager::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::Close && m_preventClose) {
        event->ignore();
        // Queued: the handler closes the window itself, which Qt refuses
        // while this close event is still being delivered.
        QMetaObject::invokeMethod(this, &WindowManager::closeRequested, Qt::QueuedConnection);
        // Returning true stops the event here, so the window never handles it and stays open.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace quibbet
