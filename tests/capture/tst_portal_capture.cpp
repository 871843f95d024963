#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include "await.h"
#include "platform/portal_screenshot.h"
#include "platform/region_capture_overlay.h"
#include "test_helpers.h"
#include "test_main.h"

using namespace quibbet;
using quibbet::test::await;

// The desktop's screenshot portal, played on the private session bus of
// scripts/test: answers each request with a picture, a cancel or a failure,
// or refuses the call. (The real one runs on the Wayland test desktop.)
class FakeScreenshotPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")
public:
    explicit FakeScreenshotPortal(QDBusConnection bus) : m_bus(bus) {}
    uint answer = 0;
    QString picture;
    QVariantMap lastOptions;
    // Another client answers first, pretending to be the portal.
    bool forgedAnswerFirst = false;
    bool refuse = false;
    QString lastFile;  // what the last answer named
    int requests = 0;

public Q_SLOTS:
    QDBusObjectPath Screenshot(const QString&, const QVariantMap& options, const QDBusMessage& message) {
        lastOptions = options;
        if (refuse) {
            sendErrorReply(QDBusError::AccessDenied, "Screenshots are not allowed here");
            return {};
        }
        QString sender = message.service().mid(1);
        sender.replace('.', '_');
        const QString handle = "/org/freedesktop/portal/desktop/request/" + sender + "/" +
                               options.value("handle_token").toString();
        if (forgedAnswerFirst) {
            QDBusConnection forger = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "forger");
            QDBusMessage forged =
                QDBusMessage::createSignal(handle, "org.freedesktop.portal.Request", "Response");
            forged << uint(0) << QVariantMap{{"uri", QUrl::fromLocalFile("/etc/passwd").toString()}};
            forger.send(forged);
            // The bus handles a connection's messages in order: once it has
            // answered the forger's next call, the forged answer is on its way
            // to the app, ahead of the real one sent after this.
            forger.interface()->isServiceRegistered("org.freedesktop.DBus");
        }
        // A fresh file each time, as a desktop writes one per screenshot.
        lastFile = picture + QString(".%1.png").arg(++requests);
        QFile::copy(picture, lastFile);
        QTimer::singleShot(0, this, [this, handle] {
            QDBusMessage signal =
                QDBusMessage::createSignal(handle, "org.freedesktop.portal.Request", "Response");
            signal << answer << QVariantMap{{"uri", QUrl::fromLocalFile(lastFile).toString()}};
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
        if (!QDBusConnection::sessionBus().isConnected()) {
            QSKIP("needs a session bus; scripts/test provides one");
        }
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-portal");
        portal = std::make_unique<FakeScreenshotPortal>(bus);
        QVERIFY(bus.registerService("org.freedesktop.portal.Desktop"));
        QVERIFY(bus.registerObject("/org/freedesktop/portal/desktop", portal.get(),
                                   QDBusConnection::ExportAllSlots));
        // The desktop as the portal pictures it: the screen in real pixels,
        // magenta with a cyan pixel where the dragged region ends.
        QScreen* screen = qApp->primaryScreen();
        const qreal ratio = screen->devicePixelRatio();
        QImage image((QSizeF(screen->geometry().size()) * ratio).toSize(), QImage::Format_RGB32);
        image.fill(Qt::magenta);
        image.setPixelColor(QPoint(29, 19) * ratio, Qt::cyan);
        if (ratio > 1) {
            image.setPixelColor(QPoint(30, 20) * ratio - QPoint(1, 1), Qt::cyan);
        }
        portal->picture = dir.filePath("Screenshot from the portal.png");
        QVERIFY(image.save(portal->picture));
    }

    void portalIsFound() { QVERIFY(PortalScreenshotService::isAvailable()); }

    // The portal pictures the whole desktop without asking; the user picks
    // the region on our overlay over it.
    void portalAnswers_data() {
        QTest::addColumn<uint>("answer");
        QTest::addColumn<bool>("forged");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("picture taken") << 0u << false << false << "written";
        QTest::newRow("forged answer from another client is ignored") << 0u << true << false << "written";
        // Refusals end the capture as a cancelled one: the app counts an empty capture.
        QTest::newRow("refused on the desktop") << 1u << false << false << "nothing";
        QTest::newRow("portal failed") << 2u << false << false << "nothing";
        QTest::newRow("call refused") << 0u << false << true << "nothing";
    }
    void portalAnswers() {
        QFETCH(uint, answer);
        QFETCH(bool, forged);
        QFETCH(bool, refused);
        QFETCH(QString, outcome);
        portal->answer = answer;
        portal->forgedAnswerFirst = forged;
        portal->refuse = refused;
        PortalScreenshotService service;
        const QString path = dir.filePath(QString("capture-%1.png").arg(QTest::currentDataTag()));

        QCoro::Task<void> capturing = service.captureRegion(path);
        if (outcome == "written") {
            QTRY_VERIFY(service.overlay() != nullptr);
            RegionCaptureOverlay* overlay = service.overlay();
            QVERIFY(QTest::qWaitForWindowExposed(overlay));
            QVERIFY(overlay->hint().contains("Wayland"));
            QCOMPARE(overlay->accessibleDescription(), overlay->hint());
            QTest::mouseMove(overlay, QPoint(10, 10));
            QTest::mousePress(overlay, Qt::LeftButton, {}, QPoint(10, 10));
            QTest::mouseMove(overlay, QPoint(20, 15));
            QTest::mouseMove(overlay, QPoint(30, 20));
            QTest::mouseRelease(overlay, Qt::LeftButton, {}, QPoint(30, 20));
            QTest::keyClick(overlay, Qt::Key_Return);
        }
        const QString error = test::errorOf([&] { await(std::move(capturing)); });

        QCOMPARE(portal->lastOptions.value("interactive").toBool(), false);
        QCOMPARE(error, QString("no error"));
        QCOMPARE(QFile::exists(path), outcome == "written");
        QVERIFY(!service.lastCapturedArea());
        if (outcome == "written") {
            // The desktop's picture of the whole screen does not stay behind.
            QVERIFY(!QFile::exists(portal->lastFile));
            const QImage taken(path);
            QCOMPARE(taken.size(), QSize(20, 10) * qApp->primaryScreen()->devicePixelRatio());
            QCOMPARE(taken.pixelColor(0, 0), QColor(Qt::magenta));
            QCOMPARE(taken.pixelColor(taken.width() - 1, taken.height() - 1), QColor(Qt::cyan));
        }
    }

    // Where the picture lies on the screens: the whole desktop (GNOME, KDE)
    // or one output (wlroots), at the screens' scale.
    void picturePlacedOnScreens() {
        using Placed = PortalScreenshotService::Placed;
        const QList<QRect> two{{0, 0, 1280, 720}, {1280, 0, 960, 540}};
        QList<Placed> placed = PortalScreenshotService::place({4480, 1440}, two, {2, 2});
        QCOMPARE(placed.size(), 2);
        QCOMPARE(placed.at(1).source, QRect(2560, 0, 1920, 1080));
        QCOMPARE(placed.at(1).ratio, 2.0);
        placed = PortalScreenshotService::place({1920, 1080}, two, {1, 2});
        QCOMPARE(placed.size(), 1);
        QCOMPARE(placed.at(0).screen, 1);
        QCOMPARE(placed.at(0).ratio, 2.0);
        QVERIFY(PortalScreenshotService::place({1000, 1000}, two, {1, 1}).isEmpty());
        QVERIFY(PortalScreenshotService::place({1000, 1000}, {}, {}).isEmpty());
    }

    // A picture that fits no screen is a failure, not a cropped guess.
    void pictureOfNoScreenFails() {
        portal->answer = 0;
        portal->forgedAnswerFirst = false;
        portal->refuse = false;
        const QString picture = portal->picture;
        QImage odd(37, 23, QImage::Format_RGB32);
        odd.fill(Qt::red);
        portal->picture = dir.filePath("odd.png");
        QVERIFY(odd.save(portal->picture));
        PortalScreenshotService service;
        const QString error = test::errorOf([&] { await(service.captureRegion(dir.filePath("odd-capture.png"))); });
        portal->picture = picture;
        QVERIFY2(error.contains("matches no screen"), qPrintable(error));
        QVERIFY(!QFile::exists(dir.filePath("odd-capture.png")));
    }
};

QUIBBET_TEST_MAIN(TestPortalCapture)
#include "tst_portal_capture.moc"
