#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QMutex>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>

#include "platform/portal_global_shortcuts.h"
#include "test_main.h"

using namespace quibbet;

namespace {

// One entry of the BindShortcuts list, (sa{sv}) on the wire. The streaming operators below must
// keep this field order, or the list no longer matches the signature that handleMessage checks
// for.
struct BoundShortcut {
    QString id;
    QVariantMap properties;
};

// The tests only read such entries, but qDBusRegisterMetaType needs both operators to compile.
QDBusArgument& operator<<(QDBusArgument& argument, const BoundShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, BoundShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

}  // namespace

// Has to stand at global scope, outside the unnamed namespace, because it specialises a Qt
// template.
Q_DECLARE_METATYPE(BoundShortcut)

// The desktop portal's GlobalShortcuts as its documentation describes it
// (version 1: CreateSession, BindShortcuts, the Activated signal), on a
// session bus of this test's own. Debian 12's portal has none.
class FakeShortcutsPortal : public QDBusVirtualObject {
    Q_OBJECT
public:
    explicit FakeShortcutsPortal(QDBusConnection bus) : m_bus(bus) {}

    // Read from the test's thread while the portal's writes them.
    QString session() const {
        QMutexLocker lock(&m_mutex);
        return m_session;
    }
    // Hands out a copy made under the lock, so the caller can inspect it while the portal thread
    // replaces the list.
    QList<BoundShortcut> bound() const {
        QMutexLocker lock(&m_mutex);
        return m_bound;
    }
    int binds() const {
        QMutexLocker lock(&m_mutex);
        return m_binds;
    }

    // Sends the press without looking at m_bound, so a test can also press a combination the
    // program has dropped. The connection in `from` decides the sender name the bus stamps on the
    // signal, which is how one function plays both the portal and a forger. It touches no guarded
    // field and needs no lock.
    void activate(const QString& id, const QString& onSession, QDBusConnection from) {
        QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/portal/desktop",
                                                         "org.freedesktop.portal.GlobalShortcuts", "Activated");
        signal << QVariant::fromValue(QDBusObjectPath(onSession)) << id << qulonglong(1) << QVariantMap();
        from.send(signal);
    }

    QString introspect(const QString&) const override { return {}; }

    // Returning true means the message was answered here; on false QtDBus sends the caller an
    // error reply. The signature checks come before args.at(), so the indexes used are known to
    // exist.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QList<QVariant> args = message.arguments();
        if (message.interface() == "org.freedesktop.DBus.Properties" && message.member() == "Get" &&
            args.value(0).toString() == "org.freedesktop.portal.GlobalShortcuts" &&
            args.value(1).toString() == "version") {
            // Properties.Get returns a variant, hence the QDBusVariant around the number; a bare
            // uint would go out with type u instead of v.
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(uint(1)))));
            return true;
        }
        if (message.interface() != "org.freedesktop.portal.GlobalShortcuts") {
            return false;
        }
        if (message.member() == "CreateSession" && message.signature() == "a{sv}") {
            const QVariantMap options = qdbus_cast<QVariantMap>(args.at(0));
            QMutexLocker lock(&m_mutex);
            // With caller ":1.42" and token "abc" the path ends in "session/1_42/abc".
            m_session = "/org/freedesktop/portal/desktop/session/" + sender(message) + "/" +
                        options.value("session_handle_token").toString();
            // The lock is still held here, which works because answer() never takes it; calling
            // session() at this point would deadlock on the non-recursive mutex.
            answer(message, connection, options, {{"session_handle", m_session}});
            return true;
        }
        if (message.member() == "BindShortcuts" && message.signature() == "oa(sa{sv})sa{sv}") {
            QMutexLocker lock(&m_mutex);
            ++m_binds;
            // A bind for another session is counted and answered like the rest but leaves the list
            // alone, so a test waiting on bound() would time out. A matching bind replaces the
            // whole list rather than adding to it.
            if (args.at(0).value<QDBusObjectPath>().path() == m_session) {
                m_bound = qdbus_cast<QList<BoundShortcut>>(args.at(1));
            }
            answer(message, connection, qdbus_cast<QVariantMap>(args.at(3)), {});
            return true;
        }
        return false;
    }

private:
    static QString sender(const QDBusMessage& message) {
        QString name = message.service().mid(1);
        return name.replace('.', '_');
    }
    // Sends the method reply with the handle first, then the Response signal on that same path.
    // The signal follows at once, so a caller that subscribes only after reading the reply could
    // miss it; the path is predictable from the caller's name and its handle_token.
    void answer(const QDBusMessage& message, const QDBusConnection& connection, const QVariantMap& options,
                const QVariantMap& results) {
        const QString handle = "/org/freedesktop/portal/desktop/request/" + sender(message) + "/" +
                               options.value("handle_token").toString();
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(handle))));
        QDBusMessage signal = QDBusMessage::createSignal(handle, "org.freedesktop.portal.Request", "Response");
        // Code 0 is the portal's word for success; this fake never reports a cancel or a failure.
        signal << uint(0) << results;
        m_bus.send(signal);
    }

    QDBusConnection m_bus;
    // Guards the three fields below; mutable so that the const getters can lock it.
    mutable QMutex m_mutex;
    QString m_session;
    QList<BoundShortcut> m_bound;
    int m_binds = 0;
};

class TestPortalShortcuts : public QObject {
    Q_OBJECT
    std::unique_ptr<FakeShortcutsPortal> portal;
    // QDBusConnection has no default constructor, so this names a connection that does not exist
    // until initTestCase assigns the real one.
    QDBusConnection portalBus{"none"};
    // The portal answers from a thread of its own, as from another process:
    // the program asks some things of it with a blocking call.
    QThread portalThread;

private Q_SLOTS:
    void initTestCase() {
        qDBusRegisterMetaType<BoundShortcut>();
        qDBusRegisterMetaType<QList<BoundShortcut>>();
        if (!QDBusConnection::sessionBus().isConnected()) {
            QSKIP("needs a session bus of its own (dbus-run-session)");
        }
        portalBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-portal");
        portal = std::make_unique<FakeShortcutsPortal>(portalBus);
        portalThread.start();
        // Moved before it is registered, so that from the first call on QtDBus delivers messages
        // in the portal's thread. Left in the test's thread, it could not answer while that thread
        // sits in a blocking call.
        portal->moveToThread(&portalThread);
        QVERIFY(portalBus.registerService("org.freedesktop.portal.Desktop"));
        QVERIFY(portalBus.registerVirtualObject("/org/freedesktop/portal/desktop", portal.get()));
        QVERIFY(PortalGlobalShortcuts::isOffered());
    }

    // The thread must have ended before the members are destroyed: destroying a running QThread
    // aborts the program.
    void cleanupTestCase() {
        portalThread.quit();
        portalThread.wait();
    }

    void triggersAreWrittenInTheXdgShortcutsFormat_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("trigger");
        QTest::newRow("capture") << int(Qt::Key_B) << int(Qt::ControlModifier | Qt::ShiftModifier) << "CTRL+SHIFT+b";
        QTest::newRow("stop") << int(Qt::Key_S) << int(Qt::ControlModifier | Qt::ShiftModifier) << "CTRL+SHIFT+s";
        // The modifiers come out in a fixed order whatever order they are given in, and F5 keeps
        // its capital where letter keys turn lower case.
        QTest::newRow("logo and alt") << int(Qt::Key_F5) << int(Qt::MetaModifier | Qt::AltModifier) << "ALT+LOGO+F5";
    }
    void triggersAreWrittenInTheXdgShortcutsFormat() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, trigger);
        QCOMPARE(PortalGlobalShortcuts::triggerOf(Qt::Key(key), Qt::KeyboardModifiers(modifiers)), trigger);
    }

    // The combination is asked of the desktop; its press comes back as the
    // caller's own identifier, and only from the portal, for our session.
    void boundShortcutFiresOnlyFromThePortal() {
        PortalGlobalShortcuts shortcuts;
        QSignalSpy pressed(&shortcuts, &HotKeyService::keyDown);
        QVERIFY(shortcuts.registerHotKey("capture-id", Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier));
        // registerHotKey returns before the portal has the list, so the test waits while the event
        // loop runs.
        QTRY_COMPARE(portal->bound().size(), 1);
        // The id is made from the combination, not from the caller's "capture-id", which lets a
        // later registration under another identifier reuse the binding.
        QCOMPARE(portal->bound().first().id, QString("ctrl+shift+b"));
        QCOMPARE(portal->bound().first().properties.value("preferred_trigger").toString(), QString("CTRL+SHIFT+b"));
        QCOMPARE(portal->bound().first().properties.value("description").toString(),
                 QString("Take a screenshot with Quibbet"));

        // Another client pretending to be the portal, and another session: nothing.
        QDBusConnection forger = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "forger");
        // Names the right session and id, so the sender alone is wrong here; the next press has
        // the right sender and the wrong session.
        portal->activate("ctrl+shift+b", portal->session(), forger);
        // A round trip of the forger's: the bus has passed its signal on before it answers.
        QVERIFY(forger.interface()->isServiceRegistered("org.freedesktop.portal.Desktop").value());
        portal->activate("ctrl+shift+b", "/org/freedesktop/portal/desktop/session/other/x", portalBus);
        // The portal's own press, sent after both: it arrives after them.
        portal->activate("ctrl+shift+b", portal->session(), portalBus);
        QTRY_COMPARE(pressed.size(), 1);
        QCOMPARE(pressed.first().first().toString(), QString("capture-id"));

        // A second combination binds the two together; a dropped one no longer fires.
        QVERIFY(shortcuts.registerHotKey("stop-id", Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier));
        // As each accepted bind replaces the list, a size of 2 shows that the second request
        // carried both shortcuts.
        QTRY_COMPARE(portal->bound().size(), 2);
        // The fake's list still holds both entries after this, so ignoring the next press is up to
        // the service. If it got through, the last identifier would be "stop-id" at a count of 2,
        // or the count would go past 2, and the checks below would fail.
        shortcuts.unregisterHotKey("stop-id");
        portal->activate("ctrl+shift+s", portal->session(), portalBus);
        portal->activate("ctrl+shift+b", portal->session(), portalBus);
        QTRY_COMPARE(pressed.size(), 2);
        QCOMPARE(pressed.last().first().toString(), QString("capture-id"));

        // The stop combination again (the next recording): it fires, and the
        // desktop is not asked, nor its dialog shown, a third time.
        const int binds = portal->binds();
        QVERIFY(shortcuts.registerHotKey("stop-id-2", Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier));
        portal->activate("ctrl+shift+s", portal->session(), portalBus);
        QTRY_COMPARE(pressed.size(), 3);
        QCOMPARE(pressed.last().first().toString(), QString("stop-id-2"));
        QCOMPARE(portal->binds(), binds);
    }
};

QUIBBET_TEST_MAIN(TestPortalShortcuts)
#include "tst_portal_shortcuts.moc"
