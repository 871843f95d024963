/*
 * Lists the windows on screen, front to back, with raw XCB requests over the connection the caller
 * passes. The candidates come from the window manager's stacking list, or from the root's children
 * when that list is absent or empty, and are then filtered by map state, class and size. Both
 * sources run bottom to top, so the result is turned round as it is filled. Replies are held by
 * own(), which frees them, and a null reply, as for a window closed in the meantime, drops the
 * candidate and not the whole list.
 */
#include "x11_top_levels.h"

#include <cstring>

namespace quibbet::x11 {
namespace {

// The windows the window manager lists, bottom-most first; empty without one.
std::vector<xcb_window_t> managedWindows(xcb_connection_t* connection, xcb_window_t root) {
    const xcb_atom_t stacking = atom(connection, "_NET_CLIENT_LIST_STACKING");
    if (stacking == XCB_ATOM_NONE) {
        return {};
    }
    // The length counts 4-byte units, so up to 4096 window ids are read.
    const auto reply = own(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, stacking, XCB_ATOM_WINDOW, 0, 4096), nullptr));
    if (!reply || reply->format != 32) {
        return {};
    }
    const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    // The value length is in bytes and an id takes four: 12 bytes are three windows. They are
    // copied, as the reply is freed on return.
    return std::vector<xcb_window_t>(windows, windows + xcb_get_property_value_length(reply.get()) / 4);
}

// The root's children, bottom-most first.
std::vector<xcb_window_t> rootChildren(xcb_connection_t* connection, xcb_window_t root) {
    const auto tree = own(xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
    if (!tree) {
        return {};
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    return std::vector<xcb_window_t>(children, children + xcb_query_tree_children_length(tree.get()));
}

}  // namespace

Connection connect() {
    // xcb_connect() returns an object even when it fails, so the deleter has something to release
    // either way.
    return Connection(xcb_connect(nullptr, nullptr), &xcb_disconnect);
}

// Takes the root of the first screen. The connection must be free of errors, as the setup data is
// read without a check.
xcb_window_t rootOf(xcb_connection_t* connection) {
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    // The 1 is only_if_exists: a name no program has interned yields XCB_ATOM_NONE instead of a
    // new atom.
    const auto reply = own(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::vector<TopLevel> topLevels(xcb_connection_t* c) {
    const xcb_window_t root = rootOf(c);
    std::vector<xcb_window_t> windows = managedWindows(c, root);
    const bool managed = !windows.empty();
    if (!managed) {
        windows = rootChildren(c, root);
    }
    // Managed windows are clients whose geometry leaves the frame out; a child of the root is
    // already the outermost window and needs no extents.
    const xcb_atom_t extents = managed ? atom(c, "_NET_FRAME_EXTENTS") : xcb_atom_t{XCB_ATOM_NONE};

    // Every question asked before the first answer is read: a few round
    // trips in all, however many windows there are.
    struct Asked {
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t position;
        xcb_get_property_cookie_t frame;
    };
    std::vector<Asked> asked;
    asked.reserve(windows.size());
    for (const xcb_window_t window : windows) {
        Asked one{};
        one.attributes = xcb_get_window_attributes(c, window);
        one.geometry = xcb_get_geometry(c, window);
        // Geometry gives x and y relative to the parent, which may be a frame, so the window's
        // origin is translated to the root instead.
        one.position = xcb_translate_coordinates(c, window, root, 0, 0);
        if (extents != XCB_ATOM_NONE) {
            one.frame = xcb_get_property(c, 0, window, extents, XCB_ATOM_CARDINAL, 0, 4);
        }
        asked.push_back(one);
    }

    std::vector<TopLevel> frontToBack;
    for (std::size_t i = 0; i < asked.size(); ++i) {
        const Asked& one = asked[i];
        // All replies are claimed before the first test, so a skipped window leaves none queued in
        // the connection.
        const auto attributes = own(xcb_get_window_attributes_reply(c, one.attributes, nullptr));
        const auto geometry = own(xcb_get_geometry_reply(c, one.geometry, nullptr));
        const auto position = own(xcb_translate_coordinates_reply(c, one.position, nullptr));
        const auto frame =
            own(extents != XCB_ATOM_NONE ? xcb_get_property_reply(c, one.frame, nullptr) : nullptr);
        if (!attributes || !geometry || !position || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
            attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT || attributes->override_redirect) {
            continue;
        }
        const int border = geometry->border_width;
        // The translated origin lies inside the border: a window 100 wide at x 50 with a border of
        // 2 becomes 104 wide from x 48.
        QRect outer(position->dst_x - border, position->dst_y - border, geometry->width + 2 * border,
                    geometry->height + 2 * border);
        // Four 32-bit sides make 16 bytes; with less than that the window keeps its bare
        // rectangle.
        if (frame && frame->format == 32 && xcb_get_property_value_length(frame.get()) >= 16) {
            // left, right, top, bottom
            const auto* sides = static_cast<const uint32_t*>(xcb_get_property_value(frame.get()));
            outer.adjust(-static_cast<int>(sides[0]), -static_cast<int>(sides[2]), static_cast<int>(sides[1]),
                         static_cast<int>(sides[3]));
        }
        if (outer.width() > 1 && outer.height() > 1) {
            // Inserting at the front reverses the order: a, b, c from the bottom up end as c, b,
            // a.
            frontToBack.insert(frontToBack.begin(), TopLevel{windows[i], outer});
        }
    }
    return frontToBack;
}

}  // namespace quibbet::x11
