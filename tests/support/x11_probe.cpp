/*
 * Inspects and closes another process's windows over its own X connection. Windows are tied to a
 * process by the _NET_WM_PID property, which pidOf() reads for both the waiting and the listing
 * method. watchMaps() has to come before waitForMappedWindow(), which only sees map events that
 * were asked for. The remaining methods query a single window by its id, or the screen.
 */
#include "x11_probe.h"

#include <QElapsedTimer>
#include <QList>
// Xlib after Qt: its macros (None, Bool, Status) clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

namespace {
// The header stores the display as void* so that files including it are spared Xlib's macros.
Display* dpy(void* d) {
    return static_cast<Display*>(d);
}
}  // namespace

// A null name means the display in DISPLAY. If that cannot be opened the pointer stays null, so
// check isConnected() before calling the methods that use it.
X11Probe::X11Probe() : m_display(XOpenDisplay(nullptr)) {}

X11Probe::~X11Probe() {
    if (m_display) {
        XCloseDisplay(dpy(m_display));
    }
}

void X11Probe::watchMaps() {
    XSelectInput(dpy(m_display), DefaultRootWindow(dpy(m_display)), SubstructureNotifyMask);
    // XSync waits until the server has handled the selection, so a window mapped after this call
    // is not missed.
    XSync(dpy(m_display), False);
}

long long X11Probe::pidOf(unsigned long window) {
    Display* d = dpy(m_display);
    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    long long pid = -1;
    // The length 1 counts 32-bit units. A property of another type yields a count of 0, and the
    // result stays -1.
    if (XGetWindowProperty(d, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data && count == 1) {
        // Xlib hands out format 32 items as longs, even where a long has 64 bits, hence the cast
        // to unsigned long.
        pid = static_cast<long long>(*reinterpret_cast<unsigned long*>(data));
    }
    if (data) {
        XFree(data);
    }
    return pid;
}

std::optional<unsigned long> X11Probe::waitForMappedWindow(long long pid, int timeoutMs) {
    Display* d = dpy(m_display);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        // Empties Xlib's queue before polling: events already read from the connection no longer
        // make it readable, so poll() would not report them.
        while (XPending(d)) {
            XEvent event;
            XNextEvent(d, &event);
            if (event.type == MapNotify && pidOf(event.xmap.window) == pid) {
                return event.xmap.window;
            }
        }
        pollfd fd{ConnectionNumber(d), POLLIN, 0};
        // Sleeps 5 ms at most, so the time limit is checked again soon even if no event comes.
        poll(&fd, 1, 5);
    }
    return std::nullopt;
}

QList<unsigned long> X11Probe::mappedWindowsOf(long long pid) {
    Display* d = dpy(m_display);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    QList<unsigned long> found;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
        return found;
    }
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        // Override-redirect windows, typically menus and tooltips, are left out here;
        // waitForMappedWindow() does not filter them.
        if (XGetWindowAttributes(d, children[i], &attributes) && attributes.map_state == IsViewable &&
            !attributes.override_redirect && pidOf(children[i]) == pid) {
            found.append(children[i]);
        }
    }
    if (children) {
        XFree(children);
    }
    return found;
}

QString X11Probe::title(unsigned long window) {
    Display* d = dpy(m_display);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    QString text;
    // The limit of 1024 is in 32-bit units, so up to 4096 bytes of title are read, while count is
    // in bytes for this 8-bit property.
    if (XGetWindowProperty(d, window, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(d, "UTF8_STRING", False), &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(count));
    }
    if (data) {
        XFree(data);
    }
    return text;
}

QSize X11Probe::size(unsigned long window) {
    XWindowAttributes attributes;
    XGetWindowAttributes(dpy(m_display), window, &attributes);
    return {attributes.width, attributes.height};
}

// X gives the position relative to the parent window, which equals the screen position only for
// direct children of the root.
QPoint X11Probe::position(unsigned long window) {
    XWindowAttributes attributes;
    XGetWindowAttributes(dpy(m_display), window, &attributes);
    return {attributes.x, attributes.y};
}

QSize X11Probe::minimumSize(unsigned long window) {
    XSizeHints hints{};
    long supplied = 0;
    // Without the PMinSize flag the minimum fields mean nothing, so an invalid QSize is returned.
    if (!XGetWMNormalHints(dpy(m_display), window, &hints, &supplied) || !(hints.flags & PMinSize)) {
        return {};
    }
    return {hints.min_width, hints.min_height};
}

QSize X11Probe::screenSize() {
    Display* d = dpy(m_display);
    return {DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))};
}

void X11Probe::sendDeleteWindow(unsigned long window) {
    Display* d = dpy(m_display);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    XSendEvent(d, window, False, NoEventMask, &event);
    XFlush(d);
}
