#include "x11_window_settle.h"

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QWindow>
#include <chrono>
#include <cstdlib>

#include "core/async.h"
#include "core/logging.h"

namespace quibbet {
namespace {

using namespace std::chrono_literals;

// How often the X server is asked, and how long at most: a window manager
// that never unmaps the frame must not block the capture.
constexpr auto kPollInterval = 10ms;
constexpr qint64 kGiveUpMs = 1000;
// After the frame is gone, the windows it covered repaint and a compositor
// draws the screen without it.
constexpr auto kRepaintPause = 100ms;

// When one of our top-level windows was last hidden.
QElapsedTimer s_lastHide;

class HideWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide && watched->isWindowType() &&
            static_cast<QWindow*>(watched)->isTopLevel()) {
            s_lastHide.start();
        }
        return false;
    }
};

// The window directly below the root that holds `window`: the window
// manager's frame around it, or the window itself where there is none.
xcb_window_t topLevelOf(xcb_connection_t* connection, xcb_window_t window) {
    for (int depth = 0; depth < 8; ++depth) {
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
        if (!tree) {
            return XCB_WINDOW_NONE;  // gone already
        }
        const xcb_window_t parent = tree->parent;
        const xcb_window_t root = tree->root;
        std::free(tree);
        if (parent == root || parent == XCB_WINDOW_NONE) {
            return window;
        }
        window = parent;
    }
    return window;
}

bool isViewable(xcb_connection_t* connection, xcb_window_t window) {
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
    if (!attributes) {
        return false;
    }
    const bool viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    return viewable;
}

xcb_atom_t wmStateAtom(xcb_connection_t* connection) {
    static const char kName[] = "WM_STATE";
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof(kName) - 1, kName), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Whether a window manager still has the window as shown (normal or iconic):
// it has not yet handled the withdrawal, so its frame may still be up.
bool managerStillHasIt(xcb_connection_t* connection, xcb_atom_t wmState, xcb_window_t window) {
    if (wmState == XCB_ATOM_NONE) {
        return false;
    }
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, wmState, wmState, 0, 1), nullptr);
    if (!reply) {
        return false;
    }
    constexpr quint32 kWithdrawnState = 0;
    const bool shown = xcb_get_property_value_length(reply) >= 4 &&
                       *static_cast<const quint32*>(xcb_get_property_value(reply)) != kWithdrawnState;
    std::free(reply);
    return shown;
}

// Whether one of our hidden top-level windows may still be drawn on the screen.
bool hiddenWindowStillShown(xcb_connection_t* connection, xcb_atom_t wmState) {
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (QWindow* window : windows) {
        if (window->isVisible() || !window->handle()) {
            continue;
        }
        const auto id = static_cast<xcb_window_t>(window->winId());
        const xcb_window_t top = topLevelOf(connection, id);
        if ((top != XCB_WINDOW_NONE && isViewable(connection, top)) ||
            managerStillHasIt(connection, wmState, id)) {
            return true;
        }
    }
    return false;
}

}  // namespace

void watchForHiddenWindows() {
    static HideWatch* watch = nullptr;
    if (!watch && QCoreApplication::instance()) {
        watch = new HideWatch(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(watch);
    }
}

QCoro::Task<void> waitUntilHiddenWindowsAreGone() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) {
        co_return;
    }
    // The replies come after the server has handled our unmap requests, which
    // go out first on the same connection.
    const xcb_atom_t wmState = wmStateAtom(connection);
    if (hiddenWindowStillShown(connection, wmState)) {
        QElapsedTimer clock;
        clock.start();
        while (hiddenWindowStillShown(connection, wmState)) {
            if (clock.elapsed() > kGiveUpMs) {
                qCWarning(lcRunner) << "A hidden window is still on the screen; reading it anyway";
                break;
            }
            co_await sleepFor(kPollInterval);
        }
        co_await sleepFor(kRepaintPause);
        co_return;
    }
    // Gone already, but what it covered may not be drawn again yet (X keeps
    // no copy of covered parts: their owners repaint them on request).
    const qint64 pauseMs = std::chrono::milliseconds(kRepaintPause).count();
    if (s_lastHide.isValid() && s_lastHide.elapsed() < pauseMs) {
        co_await sleepFor(std::chrono::milliseconds(pauseMs - s_lastHide.elapsed()));
    }
}

}  // namespace quibbet
