/*
 * Runs Recorder's screenshot and recording flows, and the countdown shown before a recording,
 * against scripted doubles for the capture service, the hot keys and the native recorder. The app
 * reaches its services through process-wide singletons, so init() fills them with fresh doubles
 * and cleanup() empties them again. A typical test scripts the doubles, awaits a Recorder call,
 * then compares what the doubles noted with the visible result: attachments, the route on top, the
 * tray menu, held hot keys and window visibility. The channel double answers calls only after a
 * test installs it, which is how a missing recorder is played. The last tests check the countdown
 * dialog and its animation by their pixels.
 */
#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>

#include "attachments/controller.h"
#include "attachments/user_directory.h"
#include "await.h"
#include "capture/countdown_dialog.h"
#include "capture/recorder.h"
#include "capture/recording_screen.h"
#include "capture/screen_recorder.h"
#include "capture_doubles.h"
#include "core/file_io.h"
#include "core/navigator.h"
#include "core/route_names.h"
#include "core/route_observer.h"
#include "core/window_manager.h"
#include "dialog_closer.h"
#include "test_helpers.h"
#include "test_main.h"
#include "tray/hot_key_controller.h"
#include "tray/system_tray_manager.h"
#include "tray/tray_handle.h"

using namespace quibbet;
using quibbet::test::await;

namespace {

// Separators become "---" so that positions in the list match the menu. Without a tray menu the
// list is empty, and first() on it would assert, so callers taking first() count on
// showLoggedInBehavior() having filled the menu.
QStringList menuTexts() {
    QStringList texts;
    if (QMenu* menu = TrayHandle::instance().menu()) {
        for (QAction* action : menu->actions()) {
            texts.append(action->isSeparator() ? QStringLiteral("---") : action->text());
        }
    }
    return texts;
}

QString workspace() {
    return await(UserDirectory::getWorkspaceDirectory());
}

// Attachments and recordings are named by the clock. The name must parse whole as a number, so an
// empty name or one with a suffix fails, and it must lie within 60,000 ms, one minute, of now.
bool isMillis(const QString& name) {
    bool ok = false;
    const qint64 value = name.toLongLong(&ok);
    return ok && qAbs(value - QDateTime::currentMSecsSinceEpoch()) < 60'000;
}

}  // namespace

// Qt Test calls init() and cleanup() around each test function and each row of its _data function,
// so rows share no attachments, routes or recording state. The raw pointers below are borrowed:
// window owns the navigator, PlatformServices owns the two service doubles.
class TestCapture : public QObject {
    Q_OBJECT
    std::unique_ptr<QMainWindow> window;
    Navigator* navigator = nullptr;
    test::FakeCaptureService* capture = nullptr;
    // Held by value because install() hands the channel a handler that captures this object's
    // address. It has to stay in place for as long as that handler may be called.
    test::RecorderChannelDouble channel;
    test::HeldHotKeys* hotKeys = nullptr;
    // Notes each recordingStateChanged since the end of init(); read it through
    // recordingStatesSeen().
    std::unique_ptr<QSignalSpy> recordingStates;
    QMetaObject::Connection trayFollowsRecording;

private Q_SLOTS:
    void initTestCase() {
        // The countdown's three seconds, ten times faster.
        CountdownDialog::setSpeedFactor(10);
    }

    // Builds the app in miniature: window, routes, services, tray. The welcome route is pushed
    // first and counts as depth 1, which the depth checks in the tests build on.
    void init() {
        window = std::make_unique<QMainWindow>();
        RouteTable routes;
        for (const QString& name : {routes::kWelcome, routes::kSettings}) {
            routes.add(name, [](const RouteSettings&) { return new QWidget; });
        }
        routes.add(
            routes::kDashboard, [](const RouteSettings&) { return new QWidget; }, 0);
        // The one real page in the table, as recordingScreenButtonStops() needs its stop button.
        // The other routes are blank widgets, since the tests look at names and depth alone.
        routes.add(routes::kRecording, [](const RouteSettings&) { return new RecordingScreen; });
        navigator = new Navigator(std::move(routes));
        // The observer has to be in place before the first push, or it would miss the welcome
        // route that currentRouteName() later reports.
        navigator->addObserver(&routeObserver());
        navigatorKey().attach(navigator);
        window->setCentralWidget(navigator);
        window->resize(800, 600);
        WindowManager::instance().attach(window.get());
        window->show();
        navigator->pushNamed(routes::kWelcome);

        auto service = std::make_unique<test::FakeCaptureService>();
        // The pointer is taken before the move, because the unique_ptr is empty afterwards. It
        // serves to script the double and must not be used once cleanup() has reset the services.
        capture = service.get();
        PlatformServices::instance().setScreenCaptureService(std::move(service));
        // Assigns in place, clearing noted calls and restoring the default replies while the
        // address stays the same. No handler is installed here; each test that wants a recorder
        // calls install().
        channel = test::RecorderChannelDouble();
        auto keys = std::make_unique<test::HeldHotKeys>();
        hotKeys = keys.get();
        PlatformServices::instance().setHotKeyService(std::move(keys));
        TrayHandle::instance().create(QIcon(":/assets/app_icon.png"));
        // As the shell wires them: the tray follows the recording state.
        trayFollowsRecording = connect(&Recorder::instance(), &Recorder::recordingStateChanged,
                                       &SystemTrayManager::instance(), &SystemTrayManager::setRecording);
        // Gives the tray its menu for the idle state, whose first entry is "Capture screen"; the
        // tests expect that entry again once a recording has ended.
        SystemTrayManager::instance().showLoggedInBehavior();
        recordingStates =
            std::make_unique<QSignalSpy>(&Recorder::instance(), &Recorder::recordingStateChanged);
    }

    // Turns the spy's argument lists into plain flags: a recording that started and stopped reads
    // {true, false}. Qt Test does not run this slot as a test because it returns a value.
    QList<bool> recordingStatesSeen() const {
        QList<bool> states;
        for (const QList<QVariant>& arguments : *recordingStates) {
            states.append(arguments.at(0).toBool());
        }
        return states;
    }

    // The window goes first and takes its child, the navigator, with it; the key is then cleared
    // so that nothing reaches the deleted navigator through it.
    void cleanup() {
        window.reset();
        navigatorKey().attach(nullptr);
        routeObserver().reset();
        PlatformServices::instance().reset();
        MethodChannel::resetAll();
        Controller::instance().reset();
        Recorder::reset();
        // Both ends of this connection come from instance() and belong to no object of this
        // fixture, so it is cut by hand. Left alone, connections could pile up and setRecording
        // would run several times per change.
        disconnect(trayFollowsRecording);
        recordingStates.reset();
        HotKeyController::instance().unregisterAll();
        TrayHandle::instance().remove();
    }

    // --- capture ---

    void windowIsHiddenForTheCaptureAndShownAfter_data() {
        QTest::addColumn<QList<QSize>>("picks");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<bool>("throws");
        QTest::addColumn<int>("added");
        QTest::newRow("taken") << QList<QSize>{QSize(40, 30)} << true << false << 1;
        QTest::newRow("cancelled") << QList<QSize>{QSize()} << true << false << 0;
        QTest::newRow("access refused") << QList<QSize>{QSize(40, 30)} << false << false << 0;
        // The pick list can be empty here: the double throws before it takes a size from it.
        QTest::newRow("capture service throws") << QList<QSize>{} << true << true << 0;
    }
    void windowIsHiddenForTheCaptureAndShownAfter() {
        QFETCH(QList<QSize>, picks);
        QFETCH(bool, allowed);
        QFETCH(bool, throws);
        QFETCH(int, added);
        capture->picks = picks;
        capture->allowed = allowed;
        capture->fail = throws;
        QList<bool> shownWhilePicking;
        // Runs inside captureRegion(), before the double fails or writes an image. The throwing
        // row therefore still notes one hidden window, while the refused row notes nothing because
        // no pick begins.
        capture->duringPick = [&] {
            shownWhilePicking.append(window->isVisible());
        };
        // The refused row brings up the permission dialog, which would otherwise wait for a user
        // while captureScreen() is awaited.
        test::DialogCloser closer;

        const QString error = test::errorOf([] { await(Recorder::captureScreen()); });

        // errorOf() gives "no error" when nothing was thrown, so this holds both ways: the
        // throwing row must report an error and the others must not.
        QCOMPARE(error == "no error", !throws);
        QCOMPARE(shownWhilePicking, allowed ? QList<bool>{false} : QList<bool>{});
        QVERIFY(window->isVisible());
        QCOMPARE(Controller::current().attachments().size(), added);
    }

    void screenshotsStartedTogetherGetTheirOwnFiles() {
        // Both in the same millisecond, neither file written when the other picks its name.
        auto first = Recorder::addScreenshot("first");
        auto second = Recorder::addScreenshot("second");
        await(std::move(first));
        await(std::move(second));
        const auto& added = Controller::current().attachments();
        QCOMPARE(added.size(), 2);
        QVERIFY(added[0]->name() != added[1]->name());
        QCOMPARE(readWholeFile(workspace() + "/" + added[0]->provideFilePath()), QByteArray("first"));
        QCOMPARE(readWholeFile(workspace() + "/" + added[1]->provideFilePath()), QByteArray("second"));
    }

    void captureAddsAScreenshot_data() {
        QTest::addColumn<bool>("reportOnTop");
        QTest::newRow("from another screen: the report screen opens") << false;
        QTest::newRow("report screen on top: no second one") << true;
    }
    void captureAddsAScreenshot() {
        QFETCH(bool, reportOnTop);
        if (reportOnTop) {
            navigator->pushNamed(routes::kDashboard);
        }
        // Taken after the optional push: 1 from the welcome screen, where the report screen makes
        // it 2, and already 2 with the report on top, where it must stay 2.
        const int depth = navigator->depth();
        capture->picks = {QSize(320, 200)};
        // The screenshot's file is whole on disk when the screenshot joins
        // the report: its editor finds it there and has nothing to write.
        std::optional<QByteArray> onDiskWhenAdded;
        // Context object for the connection below. Declared after onDiskWhenAdded, it is destroyed
        // before it, which ends the connection before the variable captured by reference goes
        // away, even when a check returns early.
        QObject listening;
        connect(&Controller::instance(), &Controller::changes, &listening,
                [&](const QList<AttachmentPtr>& added) {
                    const QString path = workspace() + "/" + added.last()->provideFilePath();
                    // A missing file is stored as empty bytes rather than left unset, so the test
                    // fails at the comparison with the image instead of waiting for a signal that
                    // has already come.
                    onDiskWhenAdded = QFile::exists(path) ? readWholeFile(path) : QByteArray();
                });

        const std::optional<QByteArray> bytes = await(Recorder::captureScreen());

        QVERIFY(bytes);
        QCOMPARE(QImage::fromData(*bytes).size(), QSize(320, 200));
        QCOMPARE(Controller::current().attachments().size(), 1);
        auto shot =
            std::dynamic_pointer_cast<const ScreenshotEditor>(Controller::current().attachments().last());
        QVERIFY(shot);
        QVERIFY2(isMillis(shot->name()), qPrintable(shot->name()));
        QCOMPARE(shot->image(), *bytes);
        // The change signal may arrive after captureScreen() has finished, so this waits for it.
        // It also guards the next line, which dereferences the optional.
        QTRY_VERIFY(onDiskWhenAdded);
        QCOMPARE(*onDiskWhenAdded, *bytes);
        // The screenshot's own file is on disk next to the capture target.
        QCOMPARE(readWholeFile(workspace() + "/" + shot->name() + ".png"), *bytes);
        QVERIFY(QFile::exists(workspace() + "/captured.png"));
        QCOMPARE(routeObserver().currentRouteName(), std::optional<QString>(routes::kDashboard));
        QCOMPARE(navigator->depth(), reportOnTop ? depth : depth + 1);
        QVERIFY(window->isVisible());
        QCOMPARE(Recorder::emptyCaptureCount(), 0);
    }

    void emptyCapturesBringTheHelpFromTheThirdOn() {
        test::DialogCloser closer;
        // Four cancelled picks, one real image, one more cancelled. The count climbs 1, 2, 3, 4,
        // drops to 0 with the image and starts again at 1; help comes at 3 and 4, so the dialog
        // total stays at 2 from then on.
        capture->picks = {{}, {}, {}, {}, QSize(10, 10), {}};
        const QList<int> counts{1, 2, 3, 4, 0, 1};
        const QList<int> helpShown{0, 0, 1, 2, 2, 2};
        for (int i = 0; i < counts.size(); ++i) {
            // Hidden anew each round, so that finding it visible afterwards proves that this
            // capture showed it.
            window->hide();
            await(Recorder::captureScreen());
            QCOMPARE(Recorder::emptyCaptureCount(), counts[i]);
            QCOMPARE(closer.closed.size(), helpShown[i]);
            QVERIFY(window->isVisible());
        }
        QCOMPARE(closer.closed.first(), QString("Having trouble capturing screenshot?"));
        QCOMPARE(closer.texts.first(),
                 QString("Having trouble capturing screenshot?|Turn off <b>&quot;Automatically "
                         "save save original screenshots&quot;</b> option in snipping tool "
                         "options."));
        QCOMPARE(Controller::current().attachments().size(), 1);
    }

    void accessRefused_data() {
        QTest::addColumn<bool>("requestGrants");
        QTest::addColumn<bool>("openSettings");
        QTest::addColumn<QList<bool>>("requests");
        QTest::newRow("refused, dialog dismissed") << false << false << QList<bool>{false};
        // Each flag is the onlyOpenPrefPane of one request: false for the system's own request,
        // then true when the user picks Open Settings in the dialog.
        QTest::newRow("refused, Open Settings") << false << true << QList<bool>{false, true};
        QTest::newRow("granted by the system request") << true << false << QList<bool>{false};
    }
    void accessRefused() {
        QFETCH(bool, requestGrants);
        QFETCH(bool, openSettings);
        QFETCH(QList<bool>, requests);
        capture->allowed = false;
        capture->requestGrants = requestGrants;
        // Queued in all rows, but taken only when the request grants access; otherwise no capture
        // starts, as the captures count below shows.
        capture->picks = {QSize(50, 40)};
        test::DialogCloser closer(openSettings);
        window->hide();

        const std::optional<QByteArray> bytes = await(Recorder::captureScreen());

        QCOMPARE(bytes.has_value(), requestGrants);
        QCOMPARE(capture->requests, requests);
        QCOMPARE(capture->captures, requestGrants ? 1 : 0);
        QCOMPARE(Controller::current().attachments().size(), requestGrants ? 1 : 0);
        // A refusal is not an empty capture: it must not bring the snipping tool help closer.
        QCOMPARE(Recorder::emptyCaptureCount(), 0);
        QVERIFY(window->isVisible());
        if (requestGrants) {
            QVERIFY(closer.closed.isEmpty());
        } else {
            QCOMPARE(closer.closed, QStringList{"Screen Capture permission required"});
            QCOMPARE(closer.texts.first(),
                     QString("Screen Capture permission required|Enable Screen Recording permission for "
                             "Quibbet:\n\nSystem Settings → Privacy & Security → Screen & System Audio "
                             "Recording\n\nAfter enabling, you may need to quit and reopen the app."));
        }
    }

    void failedCaptureAddsNothingAndShowsTheWindow() {
        capture->fail = true;
        window->hide();
        const QString error = test::errorOf([] { await(Recorder::captureScreen()); });
        // The double's exception passes through captureScreen() to the caller; "other: " is what
        // errorOf() puts before its message.
        QCOMPARE(error, QString("other: capture service failed"));
        QVERIFY(window->isVisible());
        QVERIFY(Controller::current().attachments().isEmpty());
    }

    void capturesInDifferentMillisecondsGetDifferentNames() {
        capture->picks = {QSize(20, 20), QSize(30, 30)};
        await(Recorder::captureScreen());
        // Read after the first capture is done, so the first name is at most this value. Waiting
        // until the clock has passed it gives the second capture a later millisecond.
        const qint64 first = QDateTime::currentMSecsSinceEpoch();
        QTRY_VERIFY(QDateTime::currentMSecsSinceEpoch() > first);
        await(Recorder::captureScreen());
        const auto& added = Controller::current().attachments();
        QCOMPARE(added.size(), 2);
        QVERIFY(added[0]->name() != added[1]->name());
        QVERIFY(QFile::exists(workspace() + "/" + added[0]->provideFilePath()));
        QVERIFY(QFile::exists(workspace() + "/" + added[1]->provideFilePath()));
    }

    // --- recording ---

    void recordAndStop_data() {
        QTest::addColumn<bool>("fromReport");
        QTest::addColumn<bool>("stopFails");
        QTest::newRow("from the start screen") << false << false;
        QTest::newRow("from the report screen") << true << false;
        QTest::newRow("platform error on stop") << false << true;
    }
    void recordAndStop() {
        QFETCH(bool, fromReport);
        QFETCH(bool, stopFails);
        if (fromReport) {
            navigator->pushNamed(routes::kDashboard);
        }
        if (stopFails) {
            // The movie is still expected as an attachment when the stop reports an error: the
            // failure is logged and the rest of the stop goes on.
            channel.stopReply = MethodReply::error("STOP_FAILED", "ffmpeg went away");
        }
        channel.install();
        test::LogCapture log;

        await(Recorder::recordScreen());

        // Copied now because stopRecording() clears the name, and the checks after the stop still
        // need it.
        const QString name = Recorder::recordingName();
        QVERIFY2(isMillis(name), qPrintable(name));
        QCOMPARE(channel.methods, QStringList{"startRecording"});
        QCOMPARE(channel.arguments[0].toMap(),
                 (QVariantMap{{"path", QString(workspace() + "/" + name + ".mov")}}));
        QCOMPARE(routeObserver().currentRouteName(), std::optional<QString>(routes::kRecording));
        QVERIFY(!window->isVisible());
        QCOMPARE(recordingStatesSeen(), QList<bool>{true});
        QCOMPARE(menuTexts(), QStringList{"Stop screen recording Ctrl + Shift + S"});
        QCOMPARE(hotKeys->held.size(), 1);

        await(Recorder::stopRecording());

        QCOMPARE(channel.methods, (QStringList{"startRecording", "stopRecording"}));
        // Compared with stopFails rather than just verified, so the message must also be absent
        // when the stop succeeds.
        QCOMPARE(log.lines().contains("An error has occurred while stopping the recording session : "
                                      "PlatformException(STOP_FAILED, ffmpeg went away, null)"),
                 stopFails);
        QCOMPARE(Controller::current().attachments().size(), 1);
        auto video = std::dynamic_pointer_cast<const VideoPlayer>(Controller::current().attachments().last());
        QVERIFY(video);
        QCOMPARE(video->provideFilePath(), name + ".mov");
        QCOMPARE(Recorder::recordingName(), QString());
        // The recording screen is gone and exactly one report screen shows.
        QCOMPARE(navigator->depth(), 2);
        QCOMPARE(routeObserver().currentRouteName(), std::optional<QString>(routes::kDashboard));
        QCOMPARE(recordingStatesSeen(), (QList<bool>{true, false}));
        QCOMPARE(menuTexts().first(), QString("Capture screen Ctrl + Shift + B"));
        QVERIFY(hotKeys->held.isEmpty());
    }

    void refusedStartIsNoRecording_data() {
        QTest::addColumn<bool>("withRecorder");
        QTest::addColumn<QString>("said");
        QTest::newRow("the recorder reports an error")
            << true
            << "An error has occured while starting the recording: "
               "PlatformException(NO_DISPLAY, No X display to record, null)";
        QTest::newRow("no recorder registered") << false << "no handler registered";
    }
    void refusedStartIsNoRecording() {
        QFETCH(bool, withRecorder);
        QFETCH(QString, said);
        channel.startReply = MethodReply::error("NO_DISPLAY", "No X display to record");
        if (withRecorder) {
            channel.install();
        }
        test::LogCapture log;
        const QString error = test::errorOf([] { await(Recorder::recordScreen()); });

        // Said as before: a log line, or the error the caller logs.
        QVERIFY2(log.lines().contains(said) || error.contains(said), qPrintable(error));
        QVERIFY(recordingStatesSeen().isEmpty());
        QCOMPARE(menuTexts().first(), QString("Capture screen Ctrl + Shift + B"));
        QVERIFY(hotKeys->held.isEmpty());
        QVERIFY(window->isVisible());
        QCOMPARE(routeObserver().currentRouteName(), std::optional<QString>(routes::kWelcome));
        QCOMPARE(Recorder::recordingName(), QString());
        // A stop that follows adds no movie that was never recorded.
        channel.install();
        await(Recorder::stopRecording());
        QVERIFY(Controller::current().attachments().isEmpty());
        QVERIFY(recordingStatesSeen().isEmpty());
    }

    void stopWithoutRecordingAddsNothing() {
        channel.install();
        // Makes the depth 2 before the stop as well, so the depth check alone proves little; the
        // route name shows that settings gave way to the report.
        navigator->pushNamed(routes::kSettings);
        await(Recorder::stopRecording());
        QVERIFY(Controller::current().attachments().isEmpty());
        QVERIFY(recordingStatesSeen().isEmpty());
        // "settings" was closed, then the report screen opened over "/".
        QCOMPARE(navigator->depth(), 2);
        QCOMPARE(routeObserver().currentRouteName(), std::optional<QString>(routes::kDashboard));
    }

    void stopsAtOnceStopOnce() {
        // Holds back the recorder's reply for 100 ms, so the second stop is called while the first
        // is still waiting.
        channel.stopDelayMs = 100;
        channel.install();
        await(Recorder::recordScreen());
        auto first = Recorder::stopRecording();
        auto second = Recorder::stopRecording();
        await(std::move(first));
        await(std::move(second));
        QCOMPARE(channel.methods, (QStringList{"startRecording", "stopRecording"}));
        // "/" with the report screen on it, the recording screen closed once.
        QCOMPARE(navigator->depth(), 2);
        QCOMPARE(routeObserver().currentRouteName(), std::optional<QString>(routes::kDashboard));
        QCOMPARE(recordingStatesSeen(), (QList<bool>{true, false}));
    }

    void secondRecordingIsRefusedAndTheFirstGoesOn() {
        channel.install();
        test::LogCapture log;
        await(Recorder::recordScreen());
        const QString first = Recorder::recordingName();
        // Starting the recording hid the window. The test ends with the first recording still
        // running and leaves it to Recorder::reset() in cleanup().
        window->show();
        await(Recorder::recordScreen());
        QCOMPARE(channel.methods, QStringList{"startRecording"});
        QCOMPARE(Recorder::recordingName(), first);
        QVERIFY(log.lines().contains("A recording is already under way; another one is not started"));
    }

    void recordingScreenButtonStops() {
        channel.install();
        await(Recorder::recordScreen());
        auto* screen = qobject_cast<RecordingScreen*>(navigator->currentRoute()->page());
        QVERIFY(screen);
        // The click returns no task to await, so the end of the recording is polled through the
        // state changes.
        screen->stopButton()->click();
        QTRY_COMPARE(recordingStatesSeen(), (QList<bool>{true, false}));
        QCOMPARE(channel.methods, (QStringList{"startRecording", "stopRecording"}));
        QCOMPARE(Controller::current().attachments().size(), 1);
    }

    void countdownPlaysOnceAndCannotBeDismissed() {
        auto playing = CountdownDialog::play(window.get());
        CountdownDialog* dialog = nullptr;
        // The assignment sits inside the condition on purpose: the dialog may not exist yet when
        // play() returns, so each poll looks for it again among the window's children.
        QTRY_VERIFY((dialog = window->findChild<CountdownDialog*>()) && dialog->isVisible());
        const QStringList labels = [dialog] {
            QStringList texts;
            for (QLabel* label : dialog->findChildren<QLabel*>()) {
                texts.append(label->text());
            }
            return texts;
        }();
        QCOMPARE(labels, (QStringList{"Recording will start in: ",
                                      "Stop the recording in app or by pressing Ctrl + "
                                      "Shift + S"}));
        // Tries both ways out, the call and the Escape key. sendEvent() delivers at once, so the
        // visibility check that follows sees the result, and the event can live on the stack.
        dialog->reject();
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(dialog, &escape);
        QVERIFY(dialog->isVisible());
        // It closes by itself once the animation has played.
        await(std::move(playing), 10000);
    }

    void countdownIsDrawnWhole() {
        // Nothing of the animation may reach the edge of its view: a ring
        // that does is cut off there.
        CountdownDialog dialog(window.get());
        LottieView* view = dialog.animationView();
        QStringList cut;
        for (int frame = 0; frame < view->frameCount(); ++frame) {
            view->showFrame(frame);
            const QImage image = view->grab().toImage();
            // What the view shows at its edge is its background only.
            const QRgb background = image.pixel(0, 0);
            int touching = 0;
            // One index walks all four edges, top and bottom as x, left and right as y, which
            // relies on the view being square. Corners are counted twice, which does no harm as
            // only zero or more matters.
            for (int i = 0; i < image.width(); ++i) {
                for (const QPoint edge : {QPoint(i, 0), QPoint(i, image.height() - 1), QPoint(0, i),
                                          QPoint(image.width() - 1, i)}) {
                    touching += image.pixel(edge) != background ? 1 : 0;
                }
            }
            if (touching > 0) {
                // Collects frame numbers instead of failing at the first, so the message names all
                // frames that touch the edge.
                cut << QString::number(frame);
            }
        }
        QVERIFY2(cut.isEmpty(), qPrintable("frames cut at the edge: " + cut.join(", ")));
    }

    void countdownAnimationShowsThreeTwoOne() {
        CountdownDialog dialog(window.get());
        LottieView* view = dialog.animationView();
        QVERIFY(view->isLoaded());
        QCOMPARE(view->frameRate(), 30.0);
        // The speed factor set in initTestCase() does not enter here: durationMs() is expected to
        // give the animation's own length.
        QVERIFY(view->durationMs() > 2500 && view->durationMs() <= 3000);
        // One digit per second, each drawn (not blank) and each different.
        QList<QImage> digits;
        // At 30 frames a second these fall at about 0.67, 1.67 and 2.67 seconds, one inside each
        // second of the countdown.
        for (int frame : {20, 50, 80}) {
            const QImage image = view->renderFrame(frame, QSize(100, 100));
            int inked = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    // Counts pixels more than half opaque. Over 300 of the 10,000 must be, which a
                    // blank frame or a few stray specks cannot reach.
                    inked += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
                }
            }
            QVERIFY2(inked > 300, qPrintable(QString("frame %1: %2 pixels").arg(frame).arg(inked)));
            digits.append(image);
        }
        QVERIFY(digits[0] != digits[1] && digits[1] != digits[2]);
    }
};

// The class with Q_OBJECT is defined in a .cpp, so its moc output has to be included after it for
// the slots to be found and linked.
QUIBBET_TEST_MAIN(TestCapture)
#include "tst_capture.moc"
