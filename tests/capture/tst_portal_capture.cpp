/*
 * Plays the desktop's screenshot portal on the session bus and checks what PortalScreenshotService
 * leaves behind for each kind of answer. initTestCase puts the fake on the bus under the portal's
 * name and saves the picture it offers; each row of portalAnswers then sets the fake's fields
 * before it asks for a capture. The fake answers in two steps: the call returns a request path,
 * and a Response signal on that path follows from the event loop.
 */
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include "await.h"
#include "platform/portal_screenshot.h"
#include "test_helpers.h"
#include "test_main.h"

using namespace quibbet;
using quibbet::test::await;

// The desktop's screenshot portal, played on the private session bus of
// scripts/test: answers each request with a picture, a cancel or a failure.
class FakeScreenshotPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")
public:
    explicit FakeScreenshotPortal(QDBusConnection bus) : m_bus(bus) {}
    // Response code of the next answer; the rows use 0 for a picture, 1 for a cancel and 2 for a
    // failure.
    uint answer = 0;
    QString picture;
    QVariantMap lastOptions;
    // Another client answers first, pretending to be the portal.
    bool forgedAnswerFirst = false;

public Q_SLOTS:
    QDBusObjectPath Screenshot(const QString&, const QVariantMap& options, const QDBusMessage& message) {
        lastOptions = options;
        // The request path is built from the caller's bus name: ":1.42" loses its colon and
        // becomes "1_42", since an object path may not contain dots. With the caller's own token
        // at the end, the caller can work out the same path itself.
        QString sender = message.service().mid(1);
        sender.replace('.', '_');
        const QString handle = "/org/freedesktop/portal/desktop/request/" + sender + "/" +
                               options.value("handle_token").toString();
        if (forgedAnswerFirst) {
            // A second connection has its own unique bus name, so this signal matches the real one
            // in path, interface and member and differs in its sender.
            QDBusConnection forger = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "forger");
            QDBusMessage forged =
                QDBusMessage::createSignal(handle, "org.freedesktop.portal.Request", "Response");
            forged << uint(0) << QVariantMap{{"uri", QUrl::fromLocalFile("/etc/passwd").toString()}};
            forger.send(forged);
        }
        // The 300 ms let the forged signal arrive well before the real one. The handle is captured
        // by copy because the slot has returned by then.
        QTimer::singleShot(forgedAnswerFirst ? 300 : 0, this, [this, handle] {
            QDBusMessage signal =
                QDBusMessage::createSignal(handle, "org.freedesktop.portal.Request", "Response");
            // The uri goes out with a cancel or a failure too, so only the code tells those
            // answers from a picture.
            signal << answer << QVariantMap{{"uri", QUrl::fromLocalFile(picture).toString()}};
            m_bus.send(signal);
        });
        return QDBusObjectPath(handle);
    }

private:
    QDBusConnection m_bus;
};

class TestPortalCapture : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    std::unique_ptr<FakeScreenshotPortal> portal;

private Q_SLOTS:
    void initTestCase() {
        // A skip here skips every test of the class.
        if (!QDBusConnection::sessionBus().isConnected()) {
            QSKIP("needs a session bus; scripts/test provides one");
        }
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-portal");
        portal = std::make_unique<FakeScreenshotPortal>(bus);
        QVERIFY(bus.registerService("org.freedesktop.portal.Desktop"));
        QVERIFY(bus.registerObject("/org/freedesktop/portal/desktop", portal.get(),
                                   QDBusConnection::ExportAllSlots));
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::magenta);
        portal->picture = dir.filePath("Screenshot from the portal.png");
        QVERIFY(image.save(portal->picture));
    }

    void portalIsFound() { QVERIFY(PortalScreenshotService::isAvailable()); }

    void portalAnswers_data() {
        QTest::addColumn<uint>("answer");
        QTest::addColumn<bool>("forged");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("picture taken") << 0u << false << "written";
        QTest::newRow("cancelled by the user") << 1u << false << "nothing";
        QTest::newRow("portal failed") << 2u << false << "error";
        QTest::newRow("forged answer from another client is ignored") << 0u << true << "written";
    }
    void portalAnswers() {
        QFETCH(uint, answer);
        QFETCH(bool, forged);
        QFETCH(QString, outcome);
        portal->answer = answer;
        portal->forgedAnswerFirst = forged;
        PortalScreenshotService service;
        // Named after the row, so a file left by an earlier row cannot pass for this one's.
        const QString path = dir.filePath(QString("capture-%1.png").arg(QTest::currentDataTag()));

        const QString error = test::errorOf([&] { await(service.captureRegion(path)); });

        QCOMPARE(portal->lastOptions.value("interactive").toBool(), true);
        // A cancel counts as no error: it differs from a picture only in that no file is written.
        QCOMPARE(error == "no error", outcome != "error");
        QCOMPARE(QFile::exists(path), outcome == "written");
        if (outcome == "written") {
            QCOMPARE(QImage(path).size(), QSize(64, 48));
            QCOMPARE(QImage(path).pixelColor(3, 3), QColor(Qt::magenta));
        }
    }
};

QUIBBET_TEST_MAIN(TestPortalCapture)
#include "tst_portal_capture.moc"
