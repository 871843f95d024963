/*
 * Finds the front-most window that contains a point and reads a title and a program name from its
 * properties. Each call opens its own connection, takes the first hit in the front-to-back list of
 * topLevels() and steps from a possible frame to the client window inside it. The property
 * requests are sent before their replies are read, and an empty answer gives way to the next
 * source. Texts are flattened and cut by oneLine() before they are returned. The result is nullopt
 * on a connection error, where no window lies, or when neither title nor program is known.
 */
#include "x11_window_at_point.h"

#include <QFile>
#include <QSysInfo>
#include <cstring>
#include <limits>

#include "x11_top_levels.h"

namespace quibbet {
namespace {

// Titles and names are other programs' words: one line, and not a book.
constexpr int kLongestTitle = 200;
constexpr int kLongestProgram = 80;
constexpr uint32_t kPropertyWords = 1024;  // 4 KiB of a property is plenty
// A client nested up to three levels below the top-level window is still found.
constexpr int kClientSearchDepth = 3;

QString oneLine(QString text, int longest) {
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator) {
            c = QLatin1Char(' ');
        }
    }
    // simplified() trims and folds runs of blanks, so a text of control characters alone ends up
    // empty and counts as missing. The cut comes after it, so dropped blanks do not use up the
    // length.
    return text.simplified().left(longest);
}

struct Property {
    xcb_atom_t type = XCB_ATOM_NONE;
    QByteArray value;
};

Property readProperty(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
    const auto reply = x11::own(xcb_get_property_reply(c, cookie, nullptr));
    // A missing property has format 0, so it gives an empty value just as a failed request does.
    if (!reply || reply->format != 8) {
        return {};
    }
    return {reply->type, QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                                    xcb_get_property_value_length(reply.get()))};
}

bool hasWmState(xcb_connection_t* c, xcb_window_t window, xcb_atom_t wmState) {
    // Asks for zero bytes of the value: the type alone tells whether the property exists.
    const auto reply = x11::own(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, wmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr));
    return reply && reply->type != XCB_ATOM_NONE;
}

// A window manager that frames windows without saying so leaves its frame at
// the top; the program's own window, the one with WM_STATE, is inside it.
xcb_window_t clientWindow(xcb_connection_t* c, xcb_window_t window, int depth) {
    const xcb_atom_t wmState = x11::atom(c, "WM_STATE");
    if (wmState == XCB_ATOM_NONE || hasWmState(c, window, wmState) || depth == 0) {
        return window;
    }
    const auto tree = x11::own(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
    if (!tree) {
        return window;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    // Children are listed bottom-most first, so the search starts from the top one.
    for (int i = xcb_query_tree_children_length(tree.get()) - 1; i >= 0; --i) {
        if (hasWmState(c, children[i], wmState)) {
            return children[i];
        }
        const xcb_window_t inner = clientWindow(c, children[i], depth - 1);
        // The search returns its own argument when it finds nothing, so a different id is a client
        // found deeper down.
        if (inner != children[i]) {
            return inner;
        }
    }
    return window;
}

// The process's short name, read only for a window of a program on this
// machine: a pid of another host names some process of ours.
QString processName(const Property& pid, const Property& machine) {
    if (pid.type != XCB_ATOM_CARDINAL || pid.value.size() != 4 ||
        QString::fromLatin1(machine.value).trimmed() != QSysInfo::machineHostName()) {
        return {};
    }
    uint32_t number = 0;
    // Copied out because the bytes of a QByteArray need not be aligned for a 32-bit read.
    std::memcpy(&number, pid.value.constData(), sizeof number);
    if (number == 0 || number > static_cast<uint32_t>(std::numeric_limits<int>::max())) {
        return {};
    }
    QFile comm(QStringLiteral("/proc/%1/comm").arg(number));
    if (!comm.open(QIODevice::ReadOnly)) {
        return {};
    }
    // The kernel ends the name with a newline, which oneLine() takes off later.
    return QString::fromUtf8(comm.read(64));
}

}  // namespace

std::optional<WindowApplication> X11WindowAtPoint::applicationAt(QPoint point) {
    const x11::Connection connection = x11::connect();
    xcb_connection_t* c = connection.get();
    if (xcb_connection_has_error(c)) {
        return std::nullopt;
    }
    std::optional<xcb_window_t> found;
    for (const x11::TopLevel& window : x11::topLevels(c)) {
        if (window.outer.contains(point)) {
            found = window.window;
            break;
        }
    }
    if (!found) {
        return std::nullopt;
    }
    // The properties belong to the client; a frame found in its place may carry none of them.
    const xcb_window_t window = clientWindow(c, *found, kClientSearchDepth);
    const auto ask = [c, window](xcb_atom_t name, xcb_atom_t type) {
        return xcb_get_property(c, 0, window, name, type, 0, kPropertyWords);
    };
    const xcb_atom_t utf8 = x11::atom(c, "UTF8_STRING");
    const xcb_get_property_cookie_t netName = ask(x11::atom(c, "_NET_WM_NAME"), utf8);
    const xcb_get_property_cookie_t name = ask(XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY);
    const xcb_get_property_cookie_t wmClass = ask(XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
    const xcb_get_property_cookie_t machine = ask(XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING);
    const xcb_get_property_cookie_t pidCookie =
        xcb_get_property(c, 0, window, x11::atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1);

    WindowApplication application;
    const Property netTitle = readProperty(c, netName);
    const Property oldTitle = readProperty(c, name);
    if (!netTitle.value.isEmpty()) {
        application.title = QString::fromUtf8(netTitle.value);
    } else {
        // STRING is Latin-1; a UTF8_STRING here is a program that knows better.
        application.title =
            oldTitle.type == utf8 ? QString::fromUtf8(oldTitle.value) : QString::fromLatin1(oldTitle.value);
    }
    application.title = oneLine(application.title, kLongestTitle);

    // WM_CLASS is the instance and the class, each ended by a NUL: the class
    // is the program's proper name ("Firefox").
    const QList<QByteArray> classParts = readProperty(c, wmClass).value.split('\0');
    const Property host = readProperty(c, machine);
    const auto pidReply = x11::own(xcb_get_property_reply(c, pidCookie, nullptr));
    // The pid is a 32-bit property, which readProperty() turns away, so its raw bytes are packed
    // here for processName() to check.
    Property pid;
    if (pidReply && pidReply->format == 32) {
        pid = {pidReply->type, QByteArray(static_cast<const char*>(xcb_get_property_value(pidReply.get())),
                                          xcb_get_property_value_length(pidReply.get()))};
    }
    // Class, process name, then instance: the first that is not empty once flattened wins. The
    // list is built beforehand, so the process name is looked up even when the class will do.
    for (const QString& candidate :
         {classParts.size() > 1 ? QString::fromLatin1(classParts.at(1)) : QString(), processName(pid, host),
          QString::fromLatin1(classParts.value(0))}) {
        application.program = oneLine(candidate, kLongestProgram);
        if (!application.program.isEmpty()) {
            break;
        }
    }
    if (application.title.isEmpty() && application.program.isEmpty()) {
        return std::nullopt;
    }
    return application;
}

}  // namespace quibbet
