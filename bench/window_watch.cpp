/*
 * The constructor opens a private X connection and asks for events about the root's children, so
 * each new top-level window shows up in drain(), which passes it to track(). That adds a damage
 * object and the window's own map events; onMapped() then settles on the first mapped window whose
 * _NET_WM_PID equals m_pid, and the next damage on it gives the paint time. Times are taken when
 * an event is handled, not when the server sent it, so drain() must run often. reset() has to hand
 * over a clock first: without one, new windows are neither tracked nor timed.
 */
#include "window_watch.h"

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

WindowWatch::WindowWatch() {
    m_connection = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even when it fails, so the error has to be asked for and the
    // object still released.
    if (xcb_connection_has_error(m_connection)) {
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        return;
    }
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(m_connection, &xcb_damage_id);
    if (!damage || !damage->present) {
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        return;
    }
    // The server assigns extension event numbers at run time; drain() recognises damage by this
    // base.
    m_damageEvent = damage->first_event;
    // DAMAGE expects the version to be negotiated before its other requests; the answer itself is
    // not used.
    xcb_damage_query_version_reply_t* version =
        xcb_damage_query_version_reply(m_connection, xcb_damage_query_version(m_connection, 1, 1), nullptr);
    std::free(version);

    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    m_root = screen->root;
    m_screenWidth = screen->width_in_pixels;
    m_screenHeight = screen->height_in_pixels;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(m_connection);
    m_notifier =
        std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { drain(); });
}

WindowWatch::~WindowWatch() {
    // The notifier watches the connection's descriptor, which xcb_disconnect closes, so it goes
    // first.
    m_notifier.reset();
    if (m_connection) {
        xcb_disconnect(m_connection);
    }
}

void WindowWatch::reset(long long pid, const QElapsedTimer* clock) {
    // Events still queued are handled under the old pid and clock, before both change below.
    drain();
    for (auto it = m_damages.cbegin(); it != m_damages.cend(); ++it) {
        xcb_damage_destroy(m_connection, it.value());
    }
    m_damages.clear();
    if (m_connection) {
        xcb_flush(m_connection);
    }
    m_pid = pid;
    m_clock = clock;
    m_window = 0;
    m_mappedAt.reset();
    m_paintedAt.reset();
    m_largeMappedAt.reset();
    m_largeWindow = 0;
    m_largeUnmapped = false;
}

long long WindowWatch::pidOf(unsigned int window) {
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, 11, "_NET_WM_PID"), nullptr);
    if (!atom) {
        return -1;
    }
    xcb_get_property_reply_t* property = xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, atom->atom, XCB_ATOM_CARDINAL, 0, 1),
        nullptr);
    std::free(atom);
    long long pid = -1;
    // One 32-bit value is 4 bytes; a window without the property gives length 0 and so -1.
    if (property && xcb_get_property_value_length(property) == 4) {
        pid = *static_cast<uint32_t*>(xcb_get_property_value(property));
    }
    std::free(property);
    return pid;
}

// Follows a new top-level window: its own map events and what is drawn into it.
void WindowWatch::track(unsigned int window) {
    if (m_damages.contains(window)) {
        return;
    }
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_connection, window, XCB_CW_EVENT_MASK, &mask);
    const xcb_damage_damage_t damage = xcb_generate_id(m_connection);
    // At this level the server reports once when the damage becomes non-empty, then stays quiet
    // until drain() empties it.
    xcb_damage_create(m_connection, damage, window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
    m_damages.insert(window, damage);
    // Mapped before the selection above reached the server: seen here instead.
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
        m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
    if (attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED) {
        onMapped(window);
    }
    std::free(attributes);
}

void WindowWatch::onMapped(unsigned int window) {
    if (!m_clock) {
        return;
    }
    // Read before the round trips below, so that waiting for their replies does not add to the
    // time.
    const double now = static_cast<double>(m_clock->nsecsElapsed()) / 1e6;
    if (!m_largeMappedAt) {
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
        // X sizes are 16-bit, so the default limits of 1 << 30 match no window until
        // setLargeSize() lowers them.
        if (geometry && geometry->width >= m_largeWidth && geometry->height >= m_largeHeight) {
            m_largeMappedAt = now;
            m_largeWindow = window;
        }
        std::free(geometry);
    }
    // One map can be reported through the root, through the window itself and by track(); the
    // first report fixes the time.
    if (m_window == 0 && m_damages.contains(window) && pidOf(window) == m_pid) {
        m_window = window;
        m_mappedAt = now;
    }
}

void WindowWatch::drain() {
    if (!m_connection) {
        return;
    }
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        // The top bit only marks events sent by other clients. Errors have type 0, match no branch
        // and are just freed, such as for a window already gone.
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
            if (created->parent == m_root && m_clock) {
                track(created->window);
            }
        } else if (type == XCB_MAP_NOTIFY) {
            onMapped(reinterpret_cast<xcb_map_notify_event_t*>(event)->window);
        } else if (type == XCB_UNMAP_NOTIFY) {
            if (m_largeWindow != 0 &&
                reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window == m_largeWindow) {
                m_largeUnmapped = true;
            }
        } else if (type == m_damageEvent + XCB_DAMAGE_NOTIFY) {
            const auto* damaged = reinterpret_cast<xcb_damage_notify_event_t*>(event);
            if (m_window != 0 && damaged->drawable == m_window && !m_paintedAt && m_clock) {
                m_paintedAt = static_cast<double>(m_clock->nsecsElapsed()) / 1e6;
            }
            // Emptied, so the next drawing reports again.
            xcb_damage_subtract(m_connection, damaged->damage, XCB_NONE, XCB_NONE);
        }
        std::free(event);
    }
    // xcb buffers requests, so the subtractions above would otherwise wait unsent.
    xcb_flush(m_connection);
}
