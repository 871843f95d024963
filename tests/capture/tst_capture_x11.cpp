#include <QMainWindow>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <chrono>
#include <clocale>

#include "attachments/controller.h"
#include "attachments/user_directory.h"
#include "await.h"
#include "capture/countdown_dialog.h"
#include "capture/recorder.h"
#include "capture/recording_screen.h"
#include "core/async.h"
#include "core/method_channel.h"
#include "core/navigator.h"
#include "core/platform_services.h"
#include "core/route_names.h"
#include "core/route_observer.h"
#include "core/window_manager.h"
#include "platform/ffmpeg_screen_recorder.h"
#include "platform/x11_hotkey_service.h"
#include "platform/x11_region_capture.h"
#include "platform/x11_window_at_point.h"
#include "platform/x11_window_list.h"
#include "test_main.h"
#include "tray/tray_handle.h"

// Xlib's macros clash with Qt's headers: after them.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <mpv/client.h>
#include <unistd.h>

using namespace quibbet;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(std::optional<quibbet::WindowApplication>)
using quibbet::test::await;

namespace {

// What libmpv reports as the movie's length; negative when it cannot open it.
double mpvDuration(const QString& path) {
    std::setlocale(LC_NUMERIC, "C");  // libmpv refuses to start otherwise
    mpv_handle* mpv = mpv_create();
    if (!mpv) {
        return -1;
    }
    mpv_set_option_string(mpv, "vo", "null");
    mpv_set_option_string(mpv, "ao", "null");
    mpv_set_option_string(mpv, "pause", "yes");
    double duration = -1;
    if (mpv_initialize(mpv) >= 0) {
        const QByteArray file = path.toUtf8();
        const char* command[] = {"loadfile", file.constData(), nullptr};
        mpv_command(mpv, command);
        for (int i = 0; i < 200; ++i) {
            mpv_event* event = mpv_wait_event(mpv, 0.5);
            if (event->event_id == MPV_EVENT_FILE_LOADED) {
                mpv_get_property(mpv, "duration", MPV_FORMAT_DOUBLE, &duration);
                break;
            }
            if (event->event_id == MPV_EVENT_END_FILE) {
                break;
            }
        }
    }
    mpv_terminate_destroy(mpv);
    return duration;
}

void drag(QWidget* overlay, QPoint from, QPoint to) {
    QTest::mousePress(overlay, Qt::LeftButton, {}, from);
    QTest::mouseMove(overlay, (from + to) / 2);
    QTest::mouseMove(overlay, to);
}

RegionCaptureOverlay* shownOverlay() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* overlay = qobject_cast<RegionCaptureOverlay*>(widget); overlay && overlay->isVisible()) {
            return overlay;
        }
    }
    return nullptr;
}

// The capture's overlay over `screen`, once it is shown.
RegionCaptureOverlay* overlayOn(const X11RegionCaptureService& service, QScreen* screen) {
    const QList<RegionCaptureOverlay*> overlays = service.overlays();
    for (RegionCaptureOverlay* overlay : overlays) {
        if (overlay->isVisible() && overlay->screen() == screen) {
            return overlay;
        }
    }
    return nullptr;
}

// A plain coloured window at `area` (logical coordinates), shown once the X
// server draws it; by default no window manager places or frames it.
std::unique_ptr<QWidget> showMarker(QRect area, QColor colour,
                                    Qt::WindowFlags flags = Qt::X11BypassWindowManagerHint |
                                                            Qt::FramelessWindowHint) {
    auto marker = std::make_unique<QWidget>(nullptr, flags);
    marker->setAutoFillBackground(true);
    QPalette pal = marker->palette();
    pal.setColor(QPalette::Window, colour);
    marker->setPalette(pal);
    marker->setGeometry(area);
    marker->show();
    return marker;
}

// Another program's top-level window, as bare as X lets one be: only the
// properties a test gives it. `area` in real pixels of the root window.
class BareWindow {
public:
    explicit BareWindow(QRect area) : m_display(XOpenDisplay(nullptr)) {
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), area.x(), area.y(),
                                       static_cast<unsigned>(area.width()),
                                       static_cast<unsigned>(area.height()), 0, 0, 0x3060c0);
    }
    ~BareWindow() {
        XDestroyWindow(m_display, m_window);
        XCloseDisplay(m_display);
    }
    void setText(const char* property, const char* type, const QByteArray& value) {
        XChangeProperty(m_display, m_window, XInternAtom(m_display, property, False),
                        XInternAtom(m_display, type, False), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(value.constData()),
                        static_cast<int>(value.size()));
    }
    void setPid(long pid) {
        XChangeProperty(m_display, m_window, XInternAtom(m_display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    }
    void show() {
        XMapRaised(m_display, m_window);
        XSync(m_display, False);
    }
    // Where it is on the root window now (a window manager places it as it likes).
    QPoint centre() {
        int x = 0, y = 0;
        Window child = 0;
        XWindowAttributes attributes{};
        XGetWindowAttributes(m_display, m_window, &attributes);
        XTranslateCoordinates(m_display, m_window, DefaultRootWindow(m_display), 0, 0, &x, &y, &child);
        return {x + attributes.width / 2, y + attributes.height / 2};
    }

private:
    Display* m_display;
    Window m_window = 0;
};

void xdotool(const QStringList& arguments) {
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), arguments), 0);
}

}  // namespace

class TestCaptureX11 : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private Q_SLOTS:
    void cleanup() {
        MethodChannel::resetAll();
        PlatformServices::instance().reset();
        Controller::instance().reset();
        Recorder::reset();
        navigatorKey().attach(nullptr);
        routeObserver().reset();
    }

    void overlayTakesTheDraggedRegion_data() {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("written");
        QTest::newRow("Return after the release takes it") << "release" << true;
        QTest::newRow("Return while dragging takes it") << "return" << true;
        QTest::newRow("double-click inside takes it") << "double-click" << true;
        QTest::newRow("Escape cancels") << "escape" << false;
    }
    void overlayTakesTheDraggedRegion() {
        QFETCH(QString, ending);
        QFETCH(bool, written);
        // Something known on screen where the region will be.
        const std::unique_ptr<QWidget> marker = showMarker(QRect(100, 120, 200, 150), QColor(250, 20, 30));
        QVERIFY(QTest::qWaitForWindowExposed(marker.get()));
        // Until the X server shows it.
        QTRY_COMPARE(
            QGuiApplication::primaryScreen()->grabWindow(0, 150, 170, 1, 1).toImage().pixelColor(0, 0),
            QColor(250, 20, 30));

        X11RegionCaptureService service;
        const QString path = dir.filePath("region-" + ending + ".png");
        auto capturing = service.captureRegion(path);
        RegionCaptureOverlay* overlay = nullptr;
        QTRY_VERIFY((overlay = overlayOn(service, QGuiApplication::primaryScreen())));
        drag(overlay, QPoint(100, 120), QPoint(300, 270));
        QCOMPARE(overlay->selection(), QRect(100, 120, 200, 150));
        if (ending == "release") {
            QTest::mouseRelease(overlay, Qt::LeftButton, {}, QPoint(300, 270));
            // Released, the selection stays to be adjusted until it is taken.
            QCOMPARE(overlay->selection(), QRect(100, 120, 200, 150));
            QTest::keyClick(overlay, Qt::Key_Return);
        } else if (ending == "double-click") {
            QTest::mouseRelease(overlay, Qt::LeftButton, {}, QPoint(300, 270));
            QTest::mouseDClick(overlay, Qt::LeftButton, {}, QPoint(200, 200));
        } else {
            QTest::keyClick(overlay, ending == "return" ? Qt::Key_Return : Qt::Key_Escape);
        }
        await(std::move(capturing));

        QCOMPARE(QFile::exists(path), written);
        if (written) {
            const QImage image(path);
            // Real pixels: twice the dragged size on a screen scaled by 2.
            const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
            QCOMPARE(image.size(), QSize(200, 150) * ratio);
            // The frozen screen, not the shaded overlay.
            QCOMPARE(image.pixelColor(100, 75), QColor(250, 20, 30));
        }
    }

    // Run with two screens by tst_capture_x11_screens: an overlay on each, at
    // each screen's place and scale, and the region comes from the screen it
    // was dragged on.
    void overlayCoversEveryScreen() {
        const QList<QScreen*> screens = QGuiApplication::screens();
        if (screens.size() < 2) {
            QSKIP("One screen only");
        }
        QScreen* second = screens.at(1);
        const QRect area(second->geometry().topLeft() + QPoint(50, 60), QSize(120, 90));
        const std::unique_ptr<QWidget> marker = showMarker(area, QColor(20, 200, 40));
        QTRY_COMPARE(second->grabWindow(0, 100, 100, 1, 1).toImage().pixelColor(0, 0), QColor(20, 200, 40));

        X11RegionCaptureService service;
        const QString path = dir.filePath("second-screen.png");
        auto capturing = service.captureRegion(path);
        QTRY_COMPARE(service.overlays().size(), screens.size());
        for (QScreen* screen : screens) {
            RegionCaptureOverlay* overlay = nullptr;
            QTRY_VERIFY((overlay = overlayOn(service, screen)));
            QCOMPARE(overlay->geometry(), screen->geometry());
        }
        // A start on the first screen, then the real selection on the second:
        // only one selection stands, and Return goes to where it is.
        RegionCaptureOverlay* first = overlayOn(service, screens.at(0));
        QTest::mousePress(first, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseMove(first, QPoint(40, 40));
        QTest::mouseRelease(first, Qt::LeftButton, {}, QPoint(40, 40));
        RegionCaptureOverlay* onSecond = overlayOn(service, second);
        drag(onSecond, QPoint(50, 60), QPoint(170, 150));
        QCOMPARE(onSecond->selection(), QRect(50, 60, 120, 90));
        QCOMPARE(service.session()->selection().size(), QSize(120, 90) * second->devicePixelRatio());
        QCOMPARE(service.overlay(), onSecond);
        QTest::keyClick(service.overlay(), Qt::Key_Return);
        await(std::move(capturing));

        const QImage image(path);
        QCOMPARE(image.size(), QSize(120, 90) * second->devicePixelRatio());
        QCOMPARE(image.pixelColor(image.width() / 2, image.height() / 2), QColor(20, 200, 40));
        QVERIFY(service.overlays().isEmpty());
    }

    // Run with two screens by tst_capture_x11_screens: a drag that starts on
    // the first screen and ends on the second takes both parts, each from
    // its own screen.
    void dragRunsAcrossScreens() {
        const QList<QScreen*> screens = QGuiApplication::screens();
        if (screens.size() < 2) {
            QSKIP("One screen only");
        }
        QScreen* first = screens.at(0);
        QScreen* second = screens.at(1);
        const QRect firstArea = first->geometry();
        const std::unique_ptr<QWidget> left =
            showMarker(QRect(firstArea.right() - 79, firstArea.top() + 50, 80, 150), QColor(230, 40, 40));
        const std::unique_ptr<QWidget> right = showMarker(
            QRect(second->geometry().topLeft() + QPoint(0, 50), QSize(80, 150)), QColor(40, 40, 230));
        QTRY_COMPARE(second->grabWindow(0, 10, 100, 1, 1).toImage().pixelColor(0, 0), QColor(40, 40, 230));
        QTRY_COMPARE(first->grabWindow(0, firstArea.width() - 10, 100, 1, 1).toImage().pixelColor(0, 0),
                     QColor(230, 40, 40));

        X11RegionCaptureService service;
        const QString path = dir.filePath("across.png");
        auto capturing = service.captureRegion(path);
        RegionCaptureOverlay* overlay = nullptr;
        QTRY_VERIFY((overlay = overlayOn(service, first)));
        // While the button is down the pointer's events stay with the first
        // overlay, beyond its edge.
        const QPoint start(firstArea.width() - 40, 100);
        const QPoint end(firstArea.width() + 60, 150);
        QTest::mousePress(overlay, Qt::LeftButton, {}, start);
        QTest::mouseMove(overlay, (start + end) / 2);
        QTest::mouseMove(overlay, end);
        QTest::mouseRelease(overlay, Qt::LeftButton, {}, end);
        QTest::keyClick(overlay, Qt::Key_Return);
        await(std::move(capturing));

        const QImage image(path);
        const qreal ratio = first->devicePixelRatio();
        QCOMPARE(image.size(), QSize(100, 50) * ratio);
        QCOMPARE(image.pixelColor(static_cast<int>(20 * ratio), image.height() / 2), QColor(230, 40, 40));
        QCOMPARE(image.pixelColor(static_cast<int>(80 * ratio), image.height() / 2), QColor(40, 40, 230));
    }

    // A click on a window (no window manager here: a plain child of the
    // root) takes exactly that window.
    void clickTakesTheWindowUnderThePointer() {
        const std::unique_ptr<QWidget> window =
            showMarker(QRect(300, 200, 240, 160), QColor(40, 90, 220), Qt::FramelessWindowHint);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QScreen* screen = QGuiApplication::primaryScreen();
        QTRY_COMPARE(screen->grabWindow(0, 400, 260, 1, 1).toImage().pixelColor(0, 0), QColor(40, 90, 220));
        const qreal ratio = screen->devicePixelRatio();
        const QRect device(QPoint(300, 200) * ratio, QSize(240, 160) * ratio);
        QVERIFY(X11WindowList().topLevelWindows().contains(device));
        // A decorated window counts with its frame (under a window manager:
        // tst_capture_x11_window_manager).
        QWidget framed;
        framed.setGeometry(700, 300, 200, 150);
        framed.show();
        QVERIFY(QTest::qWaitForWindowExposed(&framed, 60000));
        QTRY_VERIFY_WITH_TIMEOUT(
            X11WindowList().topLevelWindows().contains(
                QRect(framed.frameGeometry().topLeft() * ratio, framed.frameGeometry().size() * ratio)),
            30000);

        X11RegionCaptureService service;
        const QString path = dir.filePath("window.png");
        auto capturing = service.captureRegion(path);
        RegionCaptureOverlay* overlay = nullptr;
        QTRY_VERIFY((overlay = overlayOn(service, screen)));
        QTest::mouseMove(overlay, QPoint(400, 260));
        // The list of windows arrives after the overlay shows.
        QTRY_COMPARE(service.session()->hoveredWindow(), device);
        QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(400, 260));
        QTest::keyClick(overlay, Qt::Key_Return);
        await(std::move(capturing));

        const QImage image(path);
        QCOMPARE(image.size(), device.size());
        QCOMPARE(image.pixelColor(0, 0), QColor(40, 90, 220));
        QCOMPARE(image.pixelColor(image.width() - 1, image.height() - 1), QColor(40, 90, 220));
    }

    // The application of the window at a point, as the window system names
    // it: the class of WM_CLASS, else the process of _NET_WM_PID when it runs
    // here; _NET_WM_NAME, else WM_NAME, as one line.
    void applicationAtAPoint_data() {
        QTest::addColumn<QStringList>("properties");  // name=type=value
        QTest::addColumn<std::optional<WindowApplication>>("expected");
        const QString here = QSysInfo::machineHostName();
        const QString pid = QString::number(getpid());
        QTest::newRow("WM_CLASS and _NET_WM_NAME")
            << QStringList{"WM_CLASS=STRING=navigator\\0Firefox\\0",
                           "_NET_WM_NAME=UTF8_STRING=Checkout – Acme Shop",
                           "WM_NAME=STRING=Checkout - Acme Shop"}
            << std::optional<WindowApplication>({"Firefox", "Checkout – Acme Shop"});
        QTest::newRow("no WM_CLASS: the process of _NET_WM_PID; a Latin-1 WM_NAME")
            << QStringList{"_NET_WM_PID=" + pid, "WM_CLIENT_MACHINE=STRING=" + here,
                           "WM_NAME=STRING=Caf\\xe9"}
            << std::optional<WindowApplication>({"tst_capture_x11", "Café"});
        QTest::newRow("a pid of another machine is not looked up")
            << QStringList{"_NET_WM_PID=" + pid, "WM_CLIENT_MACHINE=STRING=elsewhere.example",
                           "WM_NAME=STRING=Remote"}
            << std::optional<WindowApplication>({"", "Remote"});
        QTest::newRow("a title of several lines is one")
            << QStringList{"WM_CLASS=STRING=ed\\0Editor\\0",
                           "_NET_WM_NAME=UTF8_STRING=Line one\\nline two\\tend"}
            << std::optional<WindowApplication>({"Editor", "Line one line two end"});
        QTest::newRow("nothing named") << QStringList{} << std::optional<WindowApplication>();
    }
    void applicationAtAPoint() {
        QFETCH(QStringList, properties);
        QFETCH(std::optional<WindowApplication>, expected);
        BareWindow window(QRect(600, 400, 300, 200));
        for (const QString& property : properties) {
            const QStringList parts = property.split('=');
            if (parts.size() == 2) {
                window.setPid(parts[1].toLong());
                continue;
            }
            QByteArray value = parts[2].toUtf8();
            value.replace("\\0", QByteArray(1, '\0')).replace("\\n", "\n").replace("\\t", "\t");
            if (parts[1] == "STRING") {
                value = parts[2].toLatin1().replace("\\0", QByteArray(1, '\0')).replace("\\xe9", "\xe9");
            }
            window.setText(qPrintable(parts[0]), qPrintable(parts[1]), value);
        }
        window.show();
        X11WindowAtPoint windows;
        // Mapped and viewable once the X server has drawn it, wherever a
        // window manager put it (tst_capture_x11_window_manager runs this too).
        QScreen* screen = QGuiApplication::primaryScreen();
        QPoint centre;
        QTRY_VERIFY_WITH_TIMEOUT(
            (centre = window.centre(),
             screen->grabWindow(0, centre.x(), centre.y(), 1, 1).toImage().pixelColor(0, 0) ==
                 QColor(0x30, 0x60, 0xc0)),
            30000);
        QTRY_COMPARE(windows.applicationAt(centre), expected);
    }

    // Menus and the capture's own overlays bypass the window manager: the
    // window found is the one under them. A capture remembers where it was
    // taken, and the report takes the application found there.
    void overlaysAreLookedThroughAndTheReportTakesTheApplication() {
        QScreen* screen = QGuiApplication::primaryScreen();
        const qreal ratio = screen->devicePixelRatio();
        QWidget application(nullptr, Qt::FramelessWindowHint);
        application.setWindowTitle("Checkout – Acme Shop");
        application.setGeometry(200, 150, 300, 200);
        application.show();
        QVERIFY(QTest::qWaitForWindowExposed(&application));
        const WindowApplication named{QCoreApplication::applicationName(), "Checkout – Acme Shop"};
        const QPoint inside = QPoint(350, 250) * ratio;
        X11WindowAtPoint windows;
        QTRY_COMPARE(windows.applicationAt(inside), std::optional<WindowApplication>(named));
        const std::unique_ptr<QWidget> menu = showMarker(QRect(300, 200, 100, 100), QColor(250, 20, 30));
        QTRY_COMPARE(screen->grabWindow(0, 350, 250, 1, 1).toImage().pixelColor(0, 0), QColor(250, 20, 30));
        QCOMPARE(windows.applicationAt(inside), std::optional<WindowApplication>(named));
        QCOMPARE(windows.applicationAt(QPoint(1800, 1000) * ratio), std::nullopt);  // the bare desktop

        PlatformServices::instance().setScreenCaptureService(std::make_unique<X11RegionCaptureService>());
        PlatformServices::instance().setWindowAtPointService(std::make_unique<X11WindowAtPoint>());
        auto capturing = Recorder::captureScreen();
        RegionCaptureOverlay* overlay = nullptr;
        QTRY_VERIFY((overlay = shownOverlay()));
        QCOMPARE(windows.applicationAt(inside), std::optional<WindowApplication>(named));
        drag(overlay, QPoint(250, 200), QPoint(450, 300));
        QTest::mouseRelease(overlay, Qt::LeftButton, {}, QPoint(450, 300));
        QTest::keyClick(overlay, Qt::Key_Return);
        QVERIFY(await(std::move(capturing)));
        QCOMPARE(PlatformServices::instance().screenCaptureService()->lastCapturedArea(),
                 std::optional<QRect>(QRect(QPoint(250, 200) * ratio, QSize(200, 100) * ratio)));
        QCOMPARE(Controller::current().capturedApplication(), std::optional<WindowApplication>(named));

        // A capture over the bare desktop names nothing, not the one before.
        auto again = Recorder::captureScreen();
        QTRY_VERIFY((overlay = shownOverlay()));
        drag(overlay, QPoint(1500, 800), QPoint(1700, 900));
        QTest::mouseRelease(overlay, Qt::LeftButton, {}, QPoint(1700, 900));
        QTest::keyClick(overlay, Qt::Key_Return);
        QVERIFY(await(std::move(again)));
        QCOMPARE(Controller::current().capturedApplication(), std::nullopt);
        QCOMPARE(Controller::current().size(), 2);
    }

    // The window hidden just before the capture (as the shortcut and the
    // menu do) is not in the picture, also where a window manager unmaps its
    // frame only after a while (run so by tst_capture_x11_window_manager).
    void hiddenWindowIsNotInTheCapture() {
        // What the window covers, and what the capture must show there. It
        // is on the screen, drawn, before our window is even made: on a busy
        // machine a window manager may take seconds to map it.
        QScreen* screen = QGuiApplication::primaryScreen();
        QWidget below(nullptr, Qt::FramelessWindowHint);
        below.setAutoFillBackground(true);
        QPalette belowPal = below.palette();
        belowPal.setColor(QPalette::Window, QColor(30, 160, 90));
        below.setPalette(belowPal);
        below.setGeometry(screen->geometry());
        below.show();
        QVERIFY(QTest::qWaitForWindowExposed(&below, 60000));
        QTRY_COMPARE_WITH_TIMEOUT(screen->grabWindow(0, 5, 5, 1, 1).toImage().pixelColor(0, 0),
                                  QColor(30, 160, 90), 60000);
        QWidget window;
        window.setAutoFillBackground(true);
        QPalette pal = window.palette();
        pal.setColor(QPalette::Window, QColor(200, 30, 200));
        window.setPalette(pal);
        window.setGeometry(100, 100, 300, 200);
        window.show();
        window.raise();
        QVERIFY(QTest::qWaitForWindowExposed(&window, 60000));
        QPoint centre;
        QTRY_VERIFY_WITH_TIMEOUT(
            (centre = window.geometry().center(),
             screen->grabWindow(0, centre.x(), centre.y(), 1, 1).toImage().pixelColor(0, 0) ==
                 QColor(200, 30, 200)),
            60000);

        X11RegionCaptureService service;
        window.hide();
        const QString path = dir.filePath("without-window.png");
        auto capturing = service.captureRegion(path);
        RegionCaptureOverlay* overlay = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((overlay = overlayOn(service, screen)), 60000);
        drag(overlay, centre - QPoint(20, 20), centre + QPoint(20, 20));
        QTest::mouseRelease(overlay, Qt::LeftButton, {}, centre + QPoint(20, 20));
        QTest::keyClick(overlay, Qt::Key_Return);
        await(std::move(capturing), 60000);
        const QImage image(path);
        QVERIFY(!image.isNull());
        // Neither the window nor its frame or the hole it leaves.
        QCOMPARE(image.pixelColor(image.width() / 2, image.height() / 2), QColor(30, 160, 90));
    }

    // The app quitting mid-recording drops the channel: ffmpeg still ends the
    // movie properly.
    void recordingEndedByQuittingPlays() {
        FfmpegScreenRecorder::registerChannel();
        const QString path = dir.filePath("quitting.mov");
        const MethodReply started = await(
            MethodChannel("screen_recorder").invokeMethod("startRecording", QVariantMap{{"path", path}}));
        QVERIFY2(started.isSuccess(), qPrintable(started.describe()));
        await(sleepFor(1500ms));
        MethodChannel::resetAll();
        // A finished movie has a length; how much of it was recorded depends on
        // how fast ffmpeg started on a busy machine, which is not what this is about.
        const double duration = mpvDuration(path);
        QVERIFY2(duration > 0, qPrintable(QString::number(duration)));
    }

    void ffmpegRecordsAPlayableMovie() {
        FfmpegScreenRecorder::registerChannel();
        const MethodChannel channel("screen_recorder");
        const QString path = dir.filePath("recording.mov");
        const MethodReply started =
            await(channel.invokeMethod("startRecording", QVariantMap{{"path", path}}));
        QVERIFY2(started.isSuccess(), qPrintable(started.describe()));
        // One at a time: the running recording goes on.
        const MethodReply second =
            await(channel.invokeMethod("startRecording", QVariantMap{{"path", dir.filePath("other.mov")}}));
        QCOMPARE(second.errorCode(), QString("ALREADY_RECORDING"));

        // ffmpeg writes the file once frames flow; on a busy machine that
        // takes a while, and the movie's length counts from there.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path).size() > 0, 60000);
        await(sleepFor(2s));
        const MethodReply stopped = await(channel.invokeMethod("stopRecording"));
        QVERIFY2(stopped.isSuccess(), qPrintable(stopped.describe()));

        const double duration = mpvDuration(path);
        QVERIFY2(duration > 0.5 && duration < 10.0, qPrintable(QString::number(duration)));
        QCOMPARE(await(channel.invokeMethod("stopRecording")).errorCode(), QString("NOT_RECORDING"));
    }

    void recorderRefusesBadPaths_data() {
        QTest::addColumn<QVariant>("arguments");
        QTest::newRow("no map") << QVariant("x.mov");
        QTest::newRow("path not text") << QVariant(QVariantMap{{"path", 42}});
        QTest::newRow("relative path") << QVariant(QVariantMap{{"path", "rec.mov"}});
        QTest::newRow("missing folder") << QVariant(QVariantMap{{"path", "/nonexistent-folder/rec.mov"}});
    }
    void recorderRefusesBadPaths() {
        QFETCH(QVariant, arguments);
        FfmpegScreenRecorder::registerChannel();
        const MethodReply reply =
            await(MethodChannel("screen_recorder").invokeMethod("startRecording", arguments));
        QCOMPARE(reply.errorCode(), QString("BAD_ARGS"));
    }

    void hotkeyPressedElsewhereReachesTheApp() {
        X11HotKeyService service;
        QVERIFY(service.isAvailable());
        QVERIFY(service.registerHotKey("capture", Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier));
        QSignalSpy pressed(&service, &HotKeyService::keyDown);

        xdotool({"key", "ctrl+shift+b"});
        QTRY_COMPARE(pressed.count(), 1);
        QCOMPARE(pressed.at(0).at(0).toString(), QString("capture"));

        // Num Lock on counts as a modifier to X; the shortcut still works.
        xdotool({"key", "Num_Lock"});
        QTest::qWait(600);  // a separate press, not a key repeat
        xdotool({"key", "ctrl+shift+b"});
        xdotool({"key", "Num_Lock"});
        QTRY_COMPARE(pressed.count(), 2);

        // Also while one of the app's own windows has the keyboard focus.
        QWidget focused;
        focused.setGeometry(50, 50, 200, 100);
        focused.show();
        QVERIFY(QTest::qWaitForWindowExposed(&focused));
        focused.activateWindow();
        QTRY_VERIFY(focused.isActiveWindow());
        QTest::qWait(600);
        xdotool({"key", "ctrl+shift+b"});
        QTRY_COMPARE(pressed.count(), 3);
        focused.hide();

        // Given back, the shortcut reaches the app no more. The X server sends
        // key events in order: once a later shortcut has arrived, the press
        // before it would have too.
        service.unregisterAll();
        QVERIFY(service.registerHotKey("later", Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier));
        xdotool({"key", "ctrl+shift+b"});
        xdotool({"key", "ctrl+shift+l"});
        QTRY_COMPARE(pressed.count(), 4);
        QCOMPARE(pressed.at(3).at(0).toString(), QString("later"));
        service.unregisterAll();
    }

    void hotkeyHeldByAnotherProgramIsRefused() {
        Display* other = XOpenDisplay(nullptr);
        QVERIFY(other);
        XGrabKey(other, XKeysymToKeycode(other, XK_k), ControlMask | ShiftMask, DefaultRootWindow(other),
                 True, GrabModeAsync, GrabModeAsync);
        XSync(other, False);
        X11HotKeyService service;
        const bool registered =
            service.registerHotKey("k", Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
        XCloseDisplay(other);
        QVERIFY(!registered);
    }

    // A capture and a two-second recording end as attachments with their files on disk.
    void captureAndRecordingBecomeAttachments() {
        QMainWindow window;
        RouteTable routes;
        routes.add(routes::kWelcome, [](const RouteSettings&) { return new QWidget; });
        routes.add(
            routes::kDashboard, [](const RouteSettings&) { return new QWidget; }, 0);
        routes.add(routes::kRecording, [](const RouteSettings&) { return new RecordingScreen; });
        auto* navigator = new Navigator(std::move(routes));
        navigator->addObserver(&routeObserver());
        navigatorKey().attach(navigator);
        window.setCentralWidget(navigator);
        navigator->pushNamed(routes::kWelcome);
        WindowManager::instance().attach(&window);
        window.show();
        TrayHandle::instance().create(QIcon(":/assets/app_icon.png"));
        PlatformServices::instance().setScreenCaptureService(std::make_unique<X11RegionCaptureService>());
        FfmpegScreenRecorder::registerChannel();
        CountdownDialog::setSpeedFactor(10);
        const QString folder = await(UserDirectory::getWorkspaceDirectory());

        window.hide();
        auto capturing = Recorder::captureScreen();
        RegionCaptureOverlay* overlay = nullptr;
        QTRY_VERIFY((overlay = shownOverlay()));
        drag(overlay, QPoint(40, 50), QPoint(200, 170));
        QTest::mouseRelease(overlay, Qt::LeftButton, {}, QPoint(200, 170));
        QTest::keyClick(overlay, Qt::Key_Return);
        const std::optional<QByteArray> bytes = await(std::move(capturing));
        QVERIFY(bytes);
        const AttachmentPtr shot = Controller::current().attachments().last();
        QCOMPARE(QImage(folder + "/" + shot->provideFilePath()).size(), QSize(160, 120));
        QVERIFY(window.isVisible());

        await(Recorder::recordScreen());
        await(sleepFor(2s));
        await(Recorder::stopRecording());
        QCOMPARE(Controller::current().attachments().size(), 2);
        const AttachmentPtr video = Controller::current().attachments().last();
        QCOMPARE(video->kind(), Attachment::Kind::Video);
        const double duration = mpvDuration(folder + "/" + video->provideFilePath());
        QVERIFY2(duration > 0.5, qPrintable(QString::number(duration)));
        TrayHandle::instance().remove();
    }
};

QUIBBET_TEST_MAIN(TestCaptureX11)
#include "tst_capture_x11.moc"
