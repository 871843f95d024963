/*
 * Turns named key combinations into X key grabs and reports their presses as keyDown signals.
 * registerHotKey translates the Qt key and modifiers to a key code and an X mask, grabs them and
 * stores the pair in m_grabs under the identifier. nativeEventFilter later looks up incoming key
 * events in that same table, so both sides must build the mask from the same modifier bits.
 * Without an X11 connection the filter is not installed and registration fails.
 */
#include "x11_hotkey_service.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdlib>

#include "core/logging.h"

// Xlib's macros (Bool, Status, ...) clash with Qt's headers: after them.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

namespace quibbet {
namespace {

constexpr quint32 kRepeatGapMs = 500;
// Has to contain every bit xModifiers can set. A bit missing here would be stripped from the event
// state, and shortcuts using it would be grabbed but never matched.
constexpr quint16 kKnownModifiers =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

xcb_connection_t* xcb(void* connection) {
    return static_cast<xcb_connection_t*>(connection);
}

// Letters and digits, the keys the app's shortcuts use.
KeySym keysymFor(Qt::Key key) {
    // Both ranges are contiguous in Qt and in X, so an offset is enough: Key_C is Key_A + 2 and
    // gives XK_a + 2, which is XK_c.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        return XK_a + (key - Qt::Key_A);
    }
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        return XK_0 + (key - Qt::Key_0);
    }
    // registerHotKey turns this into key code 0 and refuses the shortcut.
    return NoSymbol;
}

// Ctrl+Shift becomes 4 | 1 = 5. Alt and Meta are taken to be Mod1 and Mod4 without asking the
// server, and other Qt modifiers are ignored.
quint16 xModifiers(Qt::KeyboardModifiers modifiers) {
    quint16 mask = 0;
    if (modifiers & Qt::ShiftModifier) {
        mask |= XCB_MOD_MASK_SHIFT;
    }
    if (modifiers & Qt::ControlModifier) {
        mask |= XCB_MOD_MASK_CONTROL;
    }
    if (modifiers & Qt::AltModifier) {
        mask |= XCB_MOD_MASK_1;
    }
    if (modifiers & Qt::MetaModifier) {
        mask |= XCB_MOD_MASK_4;
    }
    return mask;
}

}  // namespace

X11HotKeyService::X11HotKeyService() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->display() || !x11->connection()) {
        // m_connection stays null here, which is what isAvailable, registerHotKey and the
        // destructor test.
        return;
    }
    m_display = x11->display();
    m_connection = x11->connection();
    m_root = static_cast<quint32>(DefaultRootWindow(static_cast<Display*>(m_display)));
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11HotKeyService::~X11HotKeyService() {
    if (m_connection) {
        unregisterAll();
        if (QCoreApplication::instance()) {
            QCoreApplication::instance()->removeNativeEventFilter(this);
        }
    }
}

// Finds the modifier bit Num Lock is bound to by searching the server's modifier map, which has
// eight rows of max_keypermod key codes. A match in row 4 gives 1 << 4 = 16, which is Mod2, also
// the fallback when nothing matches.
quint16 X11HotKeyService::numLockMask() const {
    auto* display = static_cast<Display*>(m_display);
    const KeyCode numLock = XKeysymToKeycode(display, XK_Num_Lock);
    XModifierKeymap* map = XGetModifierMapping(display);
    quint16 mask = 0;
    // Unused slots in the map hold 0, so a missing Num Lock key (code 0) would otherwise match
    // them.
    if (map && numLock != 0) {
        for (int modifier = 0; modifier < 8; ++modifier) {
            for (int k = 0; k < map->max_keypermod; ++k) {
                if (map->modifiermap[modifier * map->max_keypermod + k] == numLock) {
                    mask = static_cast<quint16>(1 << modifier);
                }
            }
        }
    }
    if (map) {
        XFreeModifiermap(map);
    }
    return mask ? mask : static_cast<quint16>(XCB_MOD_MASK_2);
}

bool X11HotKeyService::registerHotKey(const QString& identifier, Qt::Key key,
                                      Qt::KeyboardModifiers modifiers) {
    if (!m_connection) {
        qCWarning(lcRunner) << "Global shortcuts need an X11 display";
        return false;
    }
    const KeySym keysym = keysymFor(key);
    const KeyCode keycode =
        keysym == NoSymbol ? 0 : XKeysymToKeycode(static_cast<Display*>(m_display), keysym);
    if (keycode == 0) {
        qCWarning(lcRunner) << "No key code for" << key;
        return false;
    }
    // A repeated registration replaces the old one. The key code was checked first, so an unusable
    // key leaves the earlier shortcut working, while a grab refused below leaves the identifier
    // without any.
    unregisterHotKey(identifier);
    const Grab grab{static_cast<quint8>(keycode), xModifiers(modifiers)};
    const quint16 numLock = numLockMask();
    // X matches the modifier state of a grab exactly, so each lock combination needs a grab of its
    // own. For Ctrl (4) with Num Lock on Mod2 these are 4, 6, 20 and 22.
    const quint16 variants[] = {0, XCB_MOD_MASK_LOCK, numLock,
                                static_cast<quint16>(XCB_MOD_MASK_LOCK | numLock)};
    for (const quint16 variant : variants) {
        // owner_events off: the press comes to us as a root-window event even
        // while one of our own windows has the focus.
        const xcb_void_cookie_t cookie =
            xcb_grab_key_checked(xcb(m_connection), 0, m_root, static_cast<quint16>(grab.modifiers | variant),
                                 grab.keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t* error = xcb_request_check(xcb(m_connection), cookie)) {
            // Another client holds the combination (BadAccess).
            qCWarning(lcRunner) << "The shortcut is held by another program; X error" << error->error_code;
            std::free(error);
            // Some variants may already be grabbed; give them all back so that a failed
            // registration leaves nothing behind.
            ungrab(grab);
            return false;
        }
    }
    xcb_flush(xcb(m_connection));
    m_grabs.insert(identifier, grab);
    return true;
}

void X11HotKeyService::ungrab(const Grab& grab) {
    const quint16 numLock = numLockMask();
    const quint16 variants[] = {0, XCB_MOD_MASK_LOCK, numLock,
                                static_cast<quint16>(XCB_MOD_MASK_LOCK | numLock)};
    for (const quint16 variant : variants) {
        xcb_ungrab_key(xcb(m_connection), grab.keycode, m_root,
                       static_cast<quint16>(grab.modifiers | variant));
    }
    xcb_flush(xcb(m_connection));
}

void X11HotKeyService::unregisterHotKey(const QString& identifier) {
    const auto it = m_grabs.constFind(identifier);
    if (it == m_grabs.constEnd()) {
        return;
    }
    // Copied because erasing the entry invalidates the iterator, and the values are still needed
    // below.
    const Grab grab = it.value();
    m_grabs.erase(it);
    m_held.remove(identifier);
    // Another identifier may share the combination; keep its grab.
    for (const Grab& other : std::as_const(m_grabs)) {
        if (other.keycode == grab.keycode && other.modifiers == grab.modifiers) {
            return;
        }
    }
    ungrab(grab);
}

void X11HotKeyService::unregisterAll() {
    // The keys are copied first since unregisterHotKey removes entries from m_grabs.
    const QStringList identifiers = m_grabs.keys();
    for (const QString& identifier : identifiers) {
        unregisterHotKey(identifier);
    }
}

// Returning true keeps the event from Qt; only presses and releases that match a stored grab are
// consumed.
bool X11HotKeyService::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || m_grabs.isEmpty()) {
        return false;
    }
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // The top bit only marks events sent by another client, so it is masked off before comparing
    // types.
    const quint8 type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) {
        return false;
    }
    auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
    if (key->event != m_root) {
        return false;
    }
    // Drops lock and mouse button bits: Ctrl with Num Lock on arrives as 20 and is compared as 4,
    // the value stored in the grab.
    const quint16 state = key->state & kKnownModifiers;
    for (auto it = m_grabs.constBegin(); it != m_grabs.constEnd(); ++it) {
        if (it->keycode != key->detail || it->modifiers != state) {
            continue;
        }
        const QString identifier = it.key();
        // A release matches only while the modifiers are still down. If Ctrl goes up before the
        // key, the identifier stays in m_held and the time gap below decides about the next press.
        if (type == XCB_KEY_RELEASE) {
            m_held.remove(identifier);
            return true;
        }
        // Held down, the key repeats every few dozen milliseconds; one press
        // is one action. The release may never reach us (a capture overlay
        // takes the keyboard), so a press long after the last one counts anew.
        const bool repeat =
            m_held.contains(identifier) && key->time - m_lastPress.value(identifier) < kRepeatGapMs;
        m_held.insert(identifier);
        // Updated on repeats too, so the gap runs from the latest event: presses at 1000, 1400 and
        // 1800 ms without a release are one action, and another at 2400 is a new one.
        m_lastPress.insert(identifier, key->time);
        if (!repeat) {
            Q_EMIT keyDown(identifier);
        }
        return true;
    }
    return false;
}

}  // namespace quibbet
