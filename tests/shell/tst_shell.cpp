#include <QLabel>
#include <QMainWindow>
#include <QSignalSpy>

#include "core/logging.h"
#include "core/navigator.h"
#include "core/platform_services.h"
#include "core/route_arguments.h"
#include "core/route_names.h"
#include "core/route_observer.h"
#include "core/window_manager.h"
#include "shell/first_paint.h"
#include "shell/my_app.h"
#include "shell/received_url.h"
#include "test_main.h"
#include "tray/tray_handle.h"
#include "ui/toast_host.h"

using namespace quibbet;

namespace {
// Counts its paints, so a test sees whether work came after the first one.
class PaintCounter : public QWidget {
public:
    // Read by the delayed work itself, to learn how many paints came before it.
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};
}  // namespace

class TestShell : public QObject {
    Q_OBJECT
    std::unique_ptr<QMainWindow> window;
    // Lines caught by the sink that init installs; the tests compare the full list, so an
    // unexpected line fails too.
    QStringList console;
    // One entry for each time the "communication" route is built, in order.
    QList<CommunicationLoaderArgs> opened;

    MyApp* mount() {
        RouteTable routes;
        routes.add(routes::kWelcome, [](const RouteSettings&) { return new QWidget; });
        routes.add(routes::kCommunication, [this](const RouteSettings& s) {
            opened.append(s.arguments.value<CommunicationLoaderArgs>());
            return new QWidget;
        });
        auto* app = new MyApp(std::move(routes));
        window->setCentralWidget(app);
        return app;
    }

private Q_SLOTS:
    void init() {
        console.clear();
        opened.clear();
        // The sink captures this object, so cleanup replaces it with an empty one.
        setConsoleSink([this](const QString& line) { console.append(line); });
        window = std::make_unique<QMainWindow>();
        window->resize(1280, 720);
        WindowManager::instance().attach(window.get());
        PlatformServices::instance().setUrlSchemeService(std::make_unique<UrlSchemeService>());
    }
    void cleanup() {
        // The window goes first, and the app in it, before the services that the app was using are
        // reset.
        window.reset();
        routeObserver().reset();
        PlatformServices::instance().reset();
        TrayHandle::instance().remove();
        setConsoleSink({});
    }

    void receivedUrlOpensCommunication_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("printed");  // the code is a credential: never on the console
        QTest::newRow("code and state") << "quibbet://cb?code=abc&state=xyz"
                                        << "abc"
                                        << "xyz"
                                        << "quibbet://cb?code=***&state=xyz";
        QTest::newRow("state alone") << "quibbet://cb?state=xyz"
                                     << ""
                                     << "xyz"
                                     << "quibbet://cb?state=xyz";
        QTest::newRow("encoded values") << "quibbet://cb?code=a%2Bb%20c&state=x%26y"
                                        << "a+b c"
                                        << "x&y"
                                        << "quibbet://cb?code=***&state=x%26y";
        QTest::newRow("other parameters") << "quibbet://cb?foo=1&code=k"
                                          << "k"
                                          << ""
                                          << "quibbet://cb?foo=1&code=***";
        QTest::newRow("encoded name, fragment") << "quibbet://cb?c%6Fde=k&state=s#code=x"
                                                << "k"
                                                << "s"
                                                << "quibbet://cb?c%6Fde=***&state=s#code=x";
        QTest::newRow("code twice") << "quibbet://cb?code=k1&code=k2&state=s"
                                    << "k2"
                                    << "s"
                                    << "quibbet://cb?code=***&code=***&state=s";
    }
    void receivedUrlOpensCommunication() {
        QFETCH(QString, url);
        QFETCH(QString, code);
        QFETCH(QString, state);
        QFETCH(QString, printed);
        mount();
        // Delivered the way the platform delivers it.
        Q_EMIT PlatformServices::instance().urlSchemeService()->urlReceived(url);
        QCOMPARE(console, QStringList{"🎯 Protocol URL received: " + printed});
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened[0].title, QString("Authenticating"));
        QCOMPARE(opened[0].message, QString("Please keep your application open..."));
        QCOMPARE(opened[0].code, code);
        QCOMPARE(opened[0].state, state);
        QCOMPARE(routeObserver().currentRouteName(), std::optional<QString>(routes::kCommunication));
    }

    void urlWithoutQueryOnlyPrints_data() {
        QTest::addColumn<QString>("url");
        QTest::newRow("no query") << "quibbet://cb";
        // A bare "?" counts as no query at all.
        QTest::newRow("empty query") << "quibbet://cb?";
    }
    void urlWithoutQueryOnlyPrints() {
        QFETCH(QString, url);
        MyApp* app = mount();
        handleReceivedUrl(url);
        QCOMPARE(console,
                 (QStringList{"🎯 Protocol URL received: " + url, "🎯 No query parameters found in the URL."}));
        // Still 1: only the starting route is there.
        QCOMPARE(app->navigator()->depth(), 1);
    }

    void secondUrlStacksASecondScreen() {
        MyApp* app = mount();
        handleReceivedUrl("quibbet://cb?code=1&state=s");
        handleReceivedUrl("quibbet://cb?code=2&state=s");
        // The starting route plus one screen for each link; the second link does not replace the
        // first, even with the same state.
        QCOMPARE(app->navigator()->depth(), 3);
        QCOMPARE(opened.size(), 2);
    }

    // With no app mounted there is nowhere to open a screen, but the code is still masked in the
    // printed line.
    void urlBeforeAnyScreenIsPrintedAndDropped() {
        handleReceivedUrl("quibbet://cb?code=abc&state=xyz");
        QCOMPARE(console, QStringList{"🎯 Protocol URL received: quibbet://cb?code=***&state=xyz"});
        QVERIFY(opened.isEmpty());
    }

    void closeButtonWithPreventCloseEndsTheApp() {
        mount();
        TrayHandle::instance().create(QIcon(":/assets/app_icon.png"));
        window->show();
        WindowManager::instance().setPreventClose(true);
        QVERIFY(TrayHandle::instance().item());

        window->close();
        // Polled, because with preventClose set the window need not be hidden by the time close()
        // returns. The tray item and the flag have to be cleared as well.
        QTRY_VERIFY(!window->isVisible());
        QVERIFY(!TrayHandle::instance().item());
        QVERIFY(!WindowManager::instance().isPreventClose());
    }

    void closeButtonWithoutPreventCloseKeepsTheTray() {
        mount();
        TrayHandle::instance().create(QIcon(":/assets/app_icon.png"));
        window->show();
        WindowManager::instance().setPreventClose(false);
        window->close();
        // Checked at once, unlike the case above: without preventClose the window closes within
        // the call, and the tray item stays.
        QVERIFY(!window->isVisible());
        QVERIFY(TrayHandle::instance().item());
    }

    // Start-up work the first screen does not need waits for the window's
    // first picture; in a window not shown (the app starting in the tray) it
    // runs all the same.
    void workAfterFirstPaintFollowsThePicture() {
        PaintCounter shown;
        shown.resize(400, 300);
        QObject context;
        // -1 means the work has not run; it then holds the number of paints seen at that moment,
        // so 0 would mean it ran too early.
        int paintsBefore = -1;
        afterFirstPaint(&shown, &context, [&] { paintsBefore = shown.paints; });
        shown.show();
        QTRY_VERIFY_WITH_TIMEOUT(paintsBefore >= 0, 10000);
        QVERIFY(paintsBefore >= 1);

        PaintCounter hidden;
        bool ran = false;
        afterFirstPaint(&hidden, &context, [&] { ran = true; });
        QTRY_VERIFY_WITH_TIMEOUT(ran, 10000);
        // The widget was not shown or painted, so the work cannot have been set off by a paint.
        QCOMPARE(hidden.paints, 0);
    }

    void toastsReplaceEachOtherAndExpire() {
        MyApp* app = mount();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        ui::ToastHost* toasts = app->toastHost();
        // Mouse events pass through the toast to whatever lies under it.
        QVERIFY(toasts->testAttribute(Qt::WA_TransparentForMouseEvents));

        ui::showToast("First");
        // Shown while "First" is still up: it takes its place at once and does not queue behind
        // it. The short duration keeps the wait for expiry brief.
        ui::showToast("Second", std::chrono::milliseconds(200));
        QCOMPARE(toasts->currentText(), QString("Second"));
        // Bottom centre, 30 px above the bottom edge.
        const QRect box = toasts->geometry();
        // QRect::bottom() is top + height - 1, so one is added to get the real edge; in an app 720
        // high it lies at 690.
        QCOMPARE(box.bottom() + 1, app->height() - 30);
        // One pixel of tolerance for the rounding in both integer halvings.
        QVERIFY(qAbs(box.center().x() - app->width() / 2) <= 1);
        // An expired toast leaves an empty text.
        QTRY_COMPARE(toasts->currentText(), QString());
    }
};

QUIBBET_TEST_MAIN(TestShell)
#include "tst_shell.moc"
