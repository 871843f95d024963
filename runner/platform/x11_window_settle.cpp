#include "x11_window_settle.h"

#include <xcb/xcb.h>

#include <QElapsedTimer>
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

// Whether one of our hidden top-level windows is still drawn on the screen.
bool hiddenWindowStillShown(xcb_connection_t* connection) {
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (QWindow* window : windows) {
        if (window->isVisible() || !window->handle()) {
            continue;
        }
        const xcb_window_t top = topLevelOf(connection, static_cast<xcb_window_t>(window->winId()));
        if (top != XCB_WINDOW_NONE && isViewable(connection, top)) {
            return true;
        }
    }
    return false;
}

}  // namespace

QCoro::Task<void> waitUntilHiddenWindowsAreGone() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) {
        co_return;
    }
    // The replies come after the server has handled our unmap requests, which
    // go out first on the same connection.
    if (!hiddenWindowStillShown(connection)) {
        co_return;
    }
    QElapsedTimer clock;
    clock.start();
    while (hiddenWindowStillShown(connection)) {
        if (clock.elapsed() > kGiveUpMs) {
            qCWarning(lcRunner) << "A hidden window is still on the screen; reading it anyway";
            break;
        }
        co_await sleepFor(kPollInterval);
    }
    co_await sleepFor(kRepaintPause);
}

}  // namespace quibbet
