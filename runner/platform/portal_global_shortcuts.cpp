#include "portal_global_shortcuts.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QKeySequence>
#include <QPointer>
#include <chrono>

#include "core/detached_task.h"
#include "core/logging.h"
#include "portal_request.h"

namespace quibbet {
namespace {

using namespace std::chrono_literals;

const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
// The desktop may show the user a dialog to confirm the combinations.
constexpr auto kAnswerLimit = 5min;

struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

// What the desktop's settings say the combination does.
QString describe(Qt::Key key) {
    switch (key) {
        case Qt::Key_B:
            return QObject::tr("Take a screenshot with Quibbet");
        case Qt::Key_S:
            return QObject::tr("Stop the Quibbet screen recording");
        default:
            return QObject::tr("Quibbet shortcut");
    }
}

}  // namespace
}  // namespace quibbet

Q_DECLARE_METATYPE(quibbet::PortalShortcut)

namespace quibbet {

PortalGlobalShortcuts::PortalGlobalShortcuts(QObject* parent) : HotKeyService(parent) {
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    // Only the portal itself is listened to: the match names it as the sender.
    const bool listening = QDBusConnection::sessionBus().connect(
        QString::fromLatin1(portal::kService), QString::fromLatin1(portal::kPath), kInterface,
        QStringLiteral("Activated"), this, SLOT(onActivated(QDBusMessage)));
    if (!listening) {
        qCWarning(lcRunner) << "Cannot listen for the desktop's shortcuts";
    }
}

PortalGlobalShortcuts::~PortalGlobalShortcuts() = default;

bool PortalGlobalShortcuts::isOffered() {
    return portal::isAvailable() && portal::property(kInterface, QStringLiteral("version")).isValid();
}

QString PortalGlobalShortcuts::triggerOf(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    const QString name = QKeySequence(key).toString(QKeySequence::PortableText);
    if (name.isEmpty()) {
        return {};
    }
    QStringList parts;
    if (modifiers & Qt::ControlModifier) {
        parts << QStringLiteral("CTRL");
    }
    if (modifiers & Qt::AltModifier) {
        parts << QStringLiteral("ALT");
    }
    if (modifiers & Qt::ShiftModifier) {
        parts << QStringLiteral("SHIFT");
    }
    if (modifiers & Qt::MetaModifier) {
        parts << QStringLiteral("LOGO");
    }
    // The key by its keysym name: letters in lower case.
    parts << (name.size() == 1 ? name.toLower() : name);
    return parts.join(QLatin1Char('+'));
}

bool PortalGlobalShortcuts::registerHotKey(const QString& identifier, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    const QString trigger = triggerOf(key, modifiers);
    if (trigger.isEmpty()) {
        return false;
    }
    const QString id = trigger.toLower();
    const auto known = m_shortcuts.find(id);
    if (known != m_shortcuts.end()) {
        // Bound before (the stop combination comes and goes with each
        // recording): the desktop is not asked, nor the user shown its dialog, again.
        known->identifier = identifier;
        known->active = true;
        return true;
    }
    m_shortcuts.insert(id, {identifier, describe(key), trigger});
    runDetached(bind(), QStringLiteral("The desktop did not take the shortcuts:"), lcRunner());
    return true;
}

void PortalGlobalShortcuts::unregisterHotKey(const QString& identifier) {
    // The portal keeps what a session bound; the combination simply does nothing here any more.
    for (Shortcut& shortcut : m_shortcuts) {
        if (shortcut.identifier == identifier) {
            shortcut.active = false;
        }
    }
}

void PortalGlobalShortcuts::unregisterAll() {
    for (Shortcut& shortcut : m_shortcuts) {
        shortcut.active = false;
    }
}

QCoro::Task<void> PortalGlobalShortcuts::bind() {
    if (m_binding) {
        m_rebind = true;  // the bind under way takes them all once more when done
        co_return;
    }
    // The service may go (the platform services are replaced) while the
    // desktop shows its dialog: nothing of it is touched then.
    const QPointer<PortalGlobalShortcuts> self(this);
    m_binding = true;
    try {
        if (m_session.isEmpty()) {
            QCoro::Task<portal::Answer> asking =
                portal::request(kInterface, QStringLiteral("CreateSession"), {},
                                {{QStringLiteral("session_handle_token"), portal::newToken()}}, kAnswerLimit);
            const portal::Answer created = co_await asking;
            if (!self) {
                co_return;
            }
            const QString session = created.results.value(QStringLiteral("session_handle")).toString();
            if (created.code != 0 || session.isEmpty()) {
                throw portal::PortalError(QStringLiteral("no shortcuts session (answer %1)").arg(created.code));
            }
            m_session = session;
        }
        do {
            m_rebind = false;
            QList<PortalShortcut> shortcuts;
            for (auto it = m_shortcuts.cbegin(); it != m_shortcuts.cend(); ++it) {
                shortcuts.append({it.key(),
                                  {{QStringLiteral("description"), it->description},
                                   {QStringLiteral("preferred_trigger"), it->trigger}}});
            }
            QCoro::Task<portal::Answer> binding = portal::request(
                kInterface, QStringLiteral("BindShortcuts"),
                {QVariant::fromValue(QDBusObjectPath(m_session)), QVariant::fromValue(shortcuts), QString()}, {},
                kAnswerLimit);
            const portal::Answer bound = co_await binding;
            if (!self) {
                co_return;
            }
            if (bound.code != 0) {
                qCWarning(lcRunner) << "The desktop did not bind the shortcuts (answer" << bound.code << ")";
            } else {
                qCInfo(lcRunner) << "The desktop bound" << shortcuts.size() << "shortcuts";
            }
        } while (m_rebind);
    } catch (...) {
        if (self) {
            m_binding = false;
        }
        throw;
    }
    m_binding = false;
}

void PortalGlobalShortcuts::onActivated(const QDBusMessage& message) {
    // Activated (o session_handle, s shortcut_id, t timestamp, a{sv} options)
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2 || m_session.isEmpty() ||
        arguments.at(0).value<QDBusObjectPath>().path() != m_session) {
        return;
    }
    const QString shortcut = arguments.at(1).toString();
    const auto found = m_shortcuts.constFind(shortcut);
    if (found != m_shortcuts.cend() && found->active) {
        Q_EMIT keyDown(found->identifier);
    }
}

}  // namespace quibbet
