#pragma once

#include <QDBusMessage>
#include <QHash>
#include <QString>
#include <QVariantMap>

#include "core/platform_services.h"

namespace quibbet {

// System-wide shortcuts through the desktop portal's GlobalShortcuts, where a
// Wayland desktop offers it (KDE Plasma, GNOME 48 and later): the program asks
// for its combinations, the desktop lets the user confirm or change them, and
// tells the program when one is pressed.
class PortalGlobalShortcuts : public HotKeyService {
    Q_OBJECT
public:
    explicit PortalGlobalShortcuts(QObject* parent = nullptr);
    ~PortalGlobalShortcuts() override;

    // Whether the portal on the session bus has the interface.
    static bool isOffered();
    // A combination in the XDG shortcuts format of a trigger, e.g. "CTRL+SHIFT+b".
    static QString triggerOf(Qt::Key key, Qt::KeyboardModifiers modifiers);

    // Asks the desktop for the combination; the answer comes later and a
    // refusal is logged, so this answers true unless the key has no name.
    bool registerHotKey(const QString& identifier, Qt::Key key, Qt::KeyboardModifiers modifiers) override;
    void unregisterHotKey(const QString& identifier) override;
    void unregisterAll() override;

private Q_SLOTS:
    void onActivated(const QDBusMessage& message);

private:
    struct Shortcut {
        QString identifier;  // the caller's
        QString description;
        QString trigger;
        bool active = true;  // dropped ones stay bound with the desktop, and do nothing here
    };
    QCoro::Task<void> bind();

    QString m_session;
    bool m_binding = false;
    bool m_rebind = false;
    // By the desktop's id for it (stable across starts, so the desktop's
    // settings keep one entry per combination).
    QHash<QString, Shortcut> m_shortcuts;
};

}  // namespace quibbet
