#include "x11_window_settle.h"

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>

#include "core/async.h"
#include "core/logging.h"

namespace quibbet {
namespace {

using namespace std::chrono_literals;

// How long a capture waits at most for the screen under a hidden window to be
// drawn again: an application below that never repaints, or a compositor the
// damage reports do not see, must not block the capture for good.
constexpr auto kRedrawLimit = 3000ms;
// Without the Damage extension only the window's going can be watched.
constexpr auto kPollInterval = 10ms;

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

// Watches the screen where our windows were until whoever owns that area has
// drawn it again. Hiding a window only sends the request: a window manager
// takes its frame down when it gets round to it, and the windows underneath
// repaint after that (X keeps no copy of covered parts). The X Damage
// extension on the root window reports every part of the screen that is
// drawn; an area counts as redrawn once all of it has been reported after the
// window (or its frame) went.
class RedrawWatch : public QObject, public QAbstractNativeEventFilter {
public:
    static RedrawWatch& instance() {
        static auto* watch = new RedrawWatch(QCoreApplication::instance());
        return *watch;
    }

    bool hasDamage() const { return m_damageEvent != 0; }
    bool isWaiting() const { return !m_pending.isEmpty(); }
    Completion& settled() { return m_settled; }

    // Called just after one of our top-level windows was told to hide.
    void windowHidden(QWindow* window) {
        // Only a window that was on the screen leaves anything to redraw.
        const std::optional<QRect> lastSeen =
            m_shown.contains(window) ? std::optional<QRect>(m_shown.take(window)) : std::nullopt;
        const auto alreadyWatched = [window](const Pending& p) {
            return p.window == window;
        };
        if (!m_connection || !window->handle() || (!lastSeen && !window->isExposed()) ||
            std::any_of(m_pending.begin(), m_pending.end(), alreadyWatched)) {
            return;
        }
        const auto id = static_cast<xcb_window_t>(window->winId());
        xcb_window_t frame = XCB_WINDOW_NONE;
        const QRect now = frameRect(id, &frame);
        if (frame == XCB_WINDOW_NONE) {
            return;
        }
        // A quick window manager may have taken the frame down and handed the
        // window back to the root already: the frame was around it, and
        // where the window was last seen.
        const qreal ratio = window->devicePixelRatio();
        const QMargins margins = frame == id ? window->frameMargins() * ratio : QMargins();
        const QRect area = now.marginsAdded(margins).united(lastSeen.value_or(QRect())).intersected(m_screen);
        if (area.isEmpty()) {
            return;
        }
        startDamage();
        if (frame != id) {
            // The manager's frame: its going is what uncovers the area.
            const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            xcb_change_window_attributes(m_connection, frame, XCB_CW_EVENT_MASK, &mask);
        }
        Pending pending{window, frame, QRegion(area), false};
        if (!isViewable(m_connection, frame)) {
            // Gone already: what the server painted at once (the desktop's
            // background) happened before we watched, so have it drawn again.
            pending.uncovered = true;
            xcb_clear_area(m_connection, 0, m_root, int16_t(area.x()), int16_t(area.y()),
                           uint16_t(area.width()), uint16_t(area.height()));
        }
        xcb_flush(m_connection);
        m_pending.append(pending);
        qCDebug(lcRunner) << "Waiting for the screen under" << window << "to be redrawn:" << area
                          << (pending.uncovered ? "already uncovered" : "frame still up");
        m_clock.start();
        // Nobody may be waiting (a window hidden for another reason): stop
        // watching at the limit all the same.
        m_expiry.start(kRedrawLimit);
    }

    // Keeps where each shown window of ours is, frame included.
    void windowPlaced(QWindow* window) {
        if (!m_connection || !window->handle() || !window->isExposed()) {
            return;
        }
        xcb_window_t frame = XCB_WINDOW_NONE;
        const auto id = static_cast<xcb_window_t>(window->winId());
        QRect rect = frameRect(id, &frame);
        if (frame == id) {
            rect = rect.marginsAdded(window->frameMargins() * window->devicePixelRatio());
        }
        if (frame != XCB_WINDOW_NONE) {
            m_shown.insert(window, rect);
        }
    }

    void windowGone(QWindow* window) { m_shown.remove(window); }

    // Ends the watch without the redraw; says so in the log.
    void giveUp() {
        qCWarning(lcRunner).noquote() << QStringLiteral(
                                             "The screen under a hidden window was not redrawn within %1 ms; "
                                             "reading it anyway")
                                             .arg(std::chrono::milliseconds(kRedrawLimit).count());
        finish();
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (m_pending.isEmpty() || type != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const uint8_t kind = event->response_type & 0x7f;
        if (kind == XCB_UNMAP_NOTIFY) {
            uncovered(reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window);
        } else if (kind == XCB_DESTROY_NOTIFY) {
            uncovered(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window);
        } else if (m_damageEvent != 0 && kind == m_damageEvent + XCB_DAMAGE_NOTIFY) {
            const auto* damage = reinterpret_cast<const xcb_damage_notify_event_t*>(event);
            if (damage->damage == m_damage) {
                redrawn(QRect(damage->area.x, damage->area.y, damage->area.width, damage->area.height));
            }
        }
        return false;  // Qt still handles every event as usual
    }

private:
    struct Pending {
        QPointer<QWindow> window;
        xcb_window_t frame;
        QRegion area;    // not yet drawn again
        bool uncovered;  // the window or its frame is off the screen
    };

    explicit RedrawWatch(QObject* parent) : QObject(parent) {
        auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        m_connection = x11 ? x11->connection() : nullptr;
        if (!m_connection) {
            return;
        }
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_root = screen->root;
        m_screen = QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
        const xcb_query_extension_reply_t* extension = xcb_get_extension_data(m_connection, &xcb_damage_id);
        if (extension && extension->present) {
            xcb_damage_query_version_reply_t* version = xcb_damage_query_version_reply(
                m_connection,
                xcb_damage_query_version(m_connection, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION),
                nullptr);
            if (version) {
                m_damageEvent = extension->first_event;
                std::free(version);
            }
        }
        if (!m_damageEvent) {
            qCInfo(lcRunner) << "No X Damage extension: a capture waits only for hidden windows to go";
        }
        m_expiry.setSingleShot(true);
        connect(&m_expiry, &QTimer::timeout, this, [this] { finish(); });
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    // The top-level window that holds `window` (see topLevelOf) and its
    // place on the root window, border included.
    QRect frameRect(xcb_window_t window, xcb_window_t* frame) {
        *frame = topLevelOf(m_connection, window);
        if (*frame == XCB_WINDOW_NONE) {
            return {};
        }
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, *frame), nullptr);
        if (!geometry) {
            *frame = XCB_WINDOW_NONE;
            return {};
        }
        const int border = geometry->border_width;
        const QRect rect(geometry->x, geometry->y, geometry->width + 2 * border,
                         geometry->height + 2 * border);
        std::free(geometry);
        return rect;
    }

    void startDamage() {
        if (m_damageEvent && m_damage == 0) {
            m_damage = xcb_generate_id(m_connection);
            xcb_damage_create(m_connection, m_damage, m_root, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        }
    }

    void uncovered(xcb_window_t window) {
        for (Pending& pending : m_pending) {
            if (pending.frame == window) {
                pending.uncovered = true;
            }
        }
    }

    void redrawn(const QRect& rect) {
        for (Pending& pending : m_pending) {
            if (pending.uncovered) {
                pending.area -= rect;
            }
        }
        m_pending.removeIf([](const Pending& pending) { return pending.area.isEmpty(); });
        if (m_pending.isEmpty()) {
            qCDebug(lcRunner) << "The screen under the hidden window was redrawn after" << m_clock.elapsed()
                              << "ms";
            finish();
        }
    }

    void finish() {
        m_pending.clear();
        m_expiry.stop();
        if (m_damage != 0) {
            xcb_damage_destroy(m_connection, m_damage);
            xcb_flush(m_connection);
            m_damage = 0;
        }
        Q_EMIT m_settled.finished(0);
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    QRect m_screen;
    uint8_t m_damageEvent = 0;
    xcb_damage_damage_t m_damage = 0;
    QList<Pending> m_pending;
    QHash<QWindow*, QRect> m_shown;  // top-level windows of ours on the screen, and where
    QTimer m_expiry;
    QElapsedTimer m_clock;
    Completion m_settled;
};

class HideWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::Hide && watched->isWidgetType()) {
            // A widget window is taken off the screen by its widget; the
            // window itself may hear nothing of it.
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow() && widget->windowHandle()) {
                RedrawWatch::instance().windowHidden(widget->windowHandle());
            }
        } else if (watched->isWindowType() && static_cast<QWindow*>(watched)->isTopLevel()) {
            auto* window = static_cast<QWindow*>(watched);
            if (type == QEvent::Expose || type == QEvent::Move || type == QEvent::Resize) {
                RedrawWatch::instance().windowPlaced(window);
            } else if (type == QEvent::Hide) {
                RedrawWatch::instance().windowHidden(window);
            } else if (type == QEvent::Destroy) {
                RedrawWatch::instance().windowGone(window);
            }
        }
        return false;
    }
};

// Whether one of our hidden top-level windows may still be drawn on the screen.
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

void watchForHiddenWindows() {
    static HideWatch* watch = nullptr;
    if (!watch && QCoreApplication::instance()) {
        // Windows already on the screen: where they are now.
        const QWindowList windows = QGuiApplication::topLevelWindows();
        for (QWindow* window : windows) {
            RedrawWatch::instance().windowPlaced(window);
        }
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
    RedrawWatch& watch = RedrawWatch::instance();
    if (watch.hasDamage()) {
        if (watch.isWaiting()) {
            const auto redrawn = co_await qCoro(&watch.settled(), &Completion::finished, kRedrawLimit);
            if (!redrawn && watch.isWaiting()) {
                watch.giveUp();
            }
        }
        co_return;
    }
    // No way to see the redraw: at least wait for our windows to go, as long
    // as the window manager is not stuck.
    QElapsedTimer clock;
    clock.start();
    while (hiddenWindowStillShown(connection)) {
        if (clock.elapsed() > std::chrono::milliseconds(kRedrawLimit).count()) {
            qCWarning(lcRunner) << "A hidden window is still on the screen; reading it anyway";
            break;
        }
        co_await sleepFor(kPollInterval);
    }
}

}  // namespace quibbet
