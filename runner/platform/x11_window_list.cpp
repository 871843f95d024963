/*
 * Returns the outer rectangles from topLevels(), front-most first, over a connection opened for
 * each call; empty when the display cannot be reached.
 */
#include "x11_window_list.h"

#include "x11_top_levels.h"

namespace quibbet {

QList<QRect> X11WindowList::topLevelWindows() {
    const x11::Connection connection = x11::connect();
    if (xcb_connection_has_error(connection.get())) {
        return {};
    }
    QList<QRect> frontToBack;
    for (const x11::TopLevel& window : x11::topLevels(connection.get())) {
        frontToBack.append(window.outer);
    }
    return frontToBack;
}

}  // namespace quibbet
