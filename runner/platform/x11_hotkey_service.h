#pragma once

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QList>
#include <QSet>

#include "core/platform_services.h"

namespace quibbet {

// Global shortcuts on X11: each combination is grabbed on the root window
// (also with Num Lock and Caps Lock on, which X counts as modifiers), and the
// key presses X then sends to this client are read from Qt's event stream.
class X11HotKeyService : public HotKeyService, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    X11HotKeyService();
    ~X11HotKeyService() override;

    // false when not on an X11 display (e.g. a Wayland session).
    bool isAvailable() const { return m_connection != nullptr; }

    bool registerHotKey(const QString& identifier, Qt::Key key, Qt::KeyboardModifiers modifiers) override;
    void unregisterHotKey(const QString& identifier) override;
    void unregisterAll() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    struct Grab {
        quint8 keycode = 0;
        quint16 modifiers = 0;  // X modifier mask without the lock variants
    };
    void ungrab(const Grab& grab);
    quint16 numLockMask() const;

    void* m_display = nullptr;     // Display*
    void* m_connection = nullptr;  // xcb_connection_t*
    quint32 m_root = 0;
    QHash<QString, Grab> m_grabs;
    QSet<QString> m_held;
    QHash<QString, quint32> m_lastPress;  // X server time of the last press
};

}  // namespace quibbet
