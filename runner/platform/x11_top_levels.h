#pragma once

#include <xcb/xcb.h>

#include <QRect>
#include <cstdlib>
#include <memory>
#include <vector>

namespace quibbet::x11 {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> own(T* reply) {
    return Reply<T>(reply, &std::free);
}

using Connection = std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)>;

// A connection of its own to the display the environment names; check it
// with xcb_connection_has_error().
Connection connect();
xcb_window_t rootOf(xcb_connection_t* connection);
xcb_atom_t atom(xcb_connection_t* connection, const char* name);

struct TopLevel {
    xcb_window_t window;
    QRect outer;  // decorations included, in real pixels of the root window
};

// The top-level windows the user can see, the front-most first. With a
// window manager that publishes its stacking order, the managed windows with
// their frames; without one, the mapped children of the root window. Menus,
// tooltips and the capture's own overlays bypass the window manager: they
// are not windows anyone means to capture, and they are left out.
std::vector<TopLevel> topLevels(xcb_connection_t* connection);

}  // namespace quibbet::x11
