#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <signal.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include "await.h"
#include "core/method_channel.h"
#include "platform/portal_screen_recorder.h"
#include "platform/portal_screenshot.h"
#include "platform/region_capture_overlay.h"
#include "sway_probe.h"
#include "test_helpers.h"
#include "test_main.h"

using namespace quibbet;
using quibbet::test::await;

namespace {

// A full-screen surface, red on the left half and blue on the right, with a
// small square in its corner that changes ten times a second, as a clock or a
// cursor keeps a real desktop changing.
class Colours : public QWidget {
public:
    Colours() {
        setWindowTitle("colours");
        connect(&m_tick, &QTimer::timeout, this, [this] {
            ++m_ticks;
            update(QRect(0, 0, 16, 16));
        });
        m_tick.start(100);
    }
    // Drawn at the output's size: sway has made it full screen and shows this picture.
    bool paintedFullScreen = false;

protected:
    void paintEvent(QPaintEvent*) override {
        paintedFullScreen = size() == QSize(1920, 1080);
        QPainter painter(this);
        painter.fillRect(QRect(0, 0, width() / 2, height()), Qt::red);
        painter.fillRect(QRect(width() / 2, 0, width() - width() / 2, height()), Qt::blue);
        painter.fillRect(QRect(0, 0, 16, 16), m_ticks % 2 ? Qt::white : Qt::black);
    }

private:
    QTimer m_tick;
    int m_ticks = 0;
};

bool isOurs(const QJsonObject& window) {
    return window.value("pid").toInteger() == getpid();
}

struct Probe {
    double duration = 0;
    QString codec;
    QSize size;
};

Probe probe(const QString& movie) {
    QProcess ffprobe;
    ffprobe.start("ffprobe", {"-v", "error", "-show_entries", "format=duration,format_name:stream=codec_name,width,height",
                              "-of", "json", movie});
    ffprobe.waitForFinished(30000);
    const QJsonObject answer = QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
    const QJsonObject stream = answer.value("streams").toArray().first().toObject();
    return {answer.value("format").toObject().value("duration").toString().toDouble(),
            stream.value("codec_name").toString(),
            QSize(stream.value("width").toInt(), stream.value("height").toInt())};
}

}  // namespace

// The Wayland paths on a real compositor (headless sway) with the real
// desktop portal (xdg-desktop-portal with its wlroots backend) and PipeWire,
// as scripts/wayland-session starts them.
class TestWayland : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    std::unique_ptr<SwayProbe> sway;
    std::unique_ptr<Colours> colours;

private Q_SLOTS:
    void initTestCase() {
        if (!QGuiApplication::platformName().startsWith("wayland") || qEnvironmentVariableIsEmpty("SWAYSOCK")) {
            QSKIP("needs the Wayland desktop of scripts/wayland-session");
        }
        sway = std::make_unique<SwayProbe>();
        QVERIFY(sway->isRunning());
        QVERIFY(PortalScreenshotService::isAvailable());
        colours = std::make_unique<Colours>();
        colours->showFullScreen();
        // Shown: sway maps a window once its first picture is committed.
        QVERIFY(sway->waitForWindow(
            [](const QJsonObject& w) {
                return isOurs(w) && w.value("name").toString().startsWith("colours") &&
                       w.value("fullscreen_mode").toInt() == 1;
            },
            20000));
        QTRY_VERIFY(colours->paintedFullScreen);
    }

    void regionOfTheDesktopHasItsPixels() {
        PortalScreenshotService service;
        const QString path = dir.filePath("region.png");
        QCoro::Task<void> capturing = service.captureRegion(path);
        QTRY_VERIFY_WITH_TIMEOUT(service.overlay() != nullptr, 20000);
        RegionCaptureOverlay* overlay = service.overlay();
        QVERIFY(QTest::qWaitForWindowExposed(overlay));
        // Over the whole output, as sway shows a full-screen window.
        QVERIFY(sway->waitForWindow([](const QJsonObject& w) { return isOurs(w) && w.value("focused").toBool() &&
                                                                      w.value("fullscreen_mode").toInt() == 1 &&
                                                                      !w.value("name").toString().startsWith("colours"); },
                                    20000));
        QCOMPARE(overlay->size(), QSize(1920, 1080));
        QTest::mouseMove(overlay, QPoint(900, 500));
        QTest::mousePress(overlay, Qt::LeftButton, {}, QPoint(900, 500));
        QTest::mouseMove(overlay, QPoint(960, 530));
        QTest::mouseMove(overlay, QPoint(1020, 560));
        QTest::mouseRelease(overlay, Qt::LeftButton, {}, QPoint(1020, 560));
        QTest::keyClick(overlay, Qt::Key_Return);
        await(std::move(capturing));

        const QImage taken(path);
        QCOMPARE(taken.size(), QSize(120, 60));
        QCOMPARE(taken.pixelColor(0, 0), QColor(Qt::red));
        QCOMPARE(taken.pixelColor(59, 59), QColor(Qt::red));
        QCOMPARE(taken.pixelColor(60, 0), QColor(Qt::blue));
        QCOMPARE(taken.pixelColor(119, 59), QColor(Qt::blue));
    }

    // The ScreenCast portal's stream, encoded by GStreamer into the movie the
    // report gets.
    void recordingThroughTheScreenCastPortalPlays() {
        PortalScreenRecorder recorder;
        const QString movie = dir.filePath("recording.mov");
        const MethodReply started =
            await(recorder.handle({"startRecording", QVariantMap{{"path", movie}}}), 60000);
        QVERIFY2(started.kind() == MethodReply::Kind::Success, qPrintable(started.describe()));
        QVERIFY(recorder.isRecording());
        // The movie's length is what is under test: three seconds of screen.
        QTest::qWait(3000);
        const MethodReply stopped = await(recorder.handle({"stopRecording", {}}), 60000);
        QVERIFY2(stopped.kind() == MethodReply::Kind::Success, qPrintable(stopped.describe()));
        QCOMPARE(stopped.value().toString(), movie);

        const Probe found = probe(movie);
        QCOMPARE(found.codec, QString("h264"));
        QCOMPARE(found.size, QSize(1920, 1080));
        QVERIFY2(found.duration > 2.0 && found.duration < 4.5, qPrintable(QString::number(found.duration)));
    }

    // The desktop ends the sharing itself (here its portal goes away): what
    // was recorded is finished into a movie that plays, and the app is told,
    // so it stops as if the user had. Last: the portal does not come back.
    void desktopEndingTheSharingEndsTheRecording() {
        QStringList told;
        MethodChannel(PortalScreenRecorder::kEventsChannelName).setMethodCallHandler([&told](MethodCall call) {
            told << call.method + ": " + call.arguments.toMap().value("reason").toString();
            return []() -> QCoro::Task<MethodReply> { co_return MethodReply::success(); }();
        });
        PortalScreenRecorder recorder;
        const QString movie = dir.filePath("ended.mov");
        const MethodReply started =
            await(recorder.handle({"startRecording", QVariantMap{{"path", movie}}}), 60000);
        QVERIFY2(started.kind() == MethodReply::Kind::Success, qPrintable(started.describe()));
        QTest::qWait(4000);  // seconds of screen in the movie, fragments of one second
        // This session's own portal, found by its name on the bus: never another's.
        const uint portalPid =
            QDBusConnection::sessionBus().interface()->servicePid("org.freedesktop.portal.Desktop").value();
        QVERIFY(portalPid > 0);
        QCOMPARE(::kill(pid_t(portalPid), SIGTERM), 0);
        QTRY_COMPARE_WITH_TIMEOUT(told.size(), 1, 20000);

        QVERIFY2(told.first().startsWith("recordingEnded: "), qPrintable(told.first()));

        // The app's stop then collects the movie.
        const MethodReply stopped = await(recorder.handle({"stopRecording", {}}), 60000);
        QVERIFY2(stopped.kind() == MethodReply::Kind::Success, qPrintable(stopped.describe()));
        const Probe found = probe(movie);
        QCOMPARE(found.codec, QString("h264"));
        QVERIFY2(found.duration > 1.0, qPrintable(QString::number(found.duration)));
        MethodChannel(PortalScreenRecorder::kEventsChannelName).setMethodCallHandler({});
    }
};

QUIBBET_TEST_MAIN(TestWayland)
#include "tst_wayland.moc"
