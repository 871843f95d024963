#include "app_startup.h"

#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <QMainWindow>
#include <QScreen>

#include "attachments/preview_panels.h"
#include "capture/recorder.h"
#include "core/logging.h"
#include "core/method_channel.h"
#include "core/window_manager.h"
#include "editor/screenshot_editor_panel.h"
#include "first_paint.h"
#include "jira/atlassian_handler.h"
#include "report/dashboard_files.h"
#include "my_app.h"
#include "routes.h"
#include "tray/hot_key_controller.h"
#include "tray/system_tray_manager.h"
#include "tray/tray_handle.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/image_loader.h"
#include "ui/keyboard_support.h"
#include "ui/link_fallback.h"

namespace quibbet {

namespace {
constexpr QSize kWindowSize(1280, 720);
constexpr QSize kMinimumWindowSize(1024, 640);

// The window's first size on a screen too small for it: what the screen
// leaves free, less room for a title bar, never under the minimum.
QSize fittingSize(QSize wanted, QSize minimum) {
    constexpr QSize kFrameRoom(0, 48);
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        return wanted;
    }
    return wanted.boundedTo(screen->availableGeometry().size() - kFrameRoom).expandedTo(minimum);
}

// The tray menus and the shortcuts run capture and recording through these,
// and follow the recording state.
void wireCaptureActions() {
    SystemTrayManager::Actions actions;
    actions.captureScreen = []() -> QCoro::Task<void> {
        QCoro::Task<std::optional<QByteArray>> capturing = Recorder::captureScreen();
        co_await capturing;
    };
    actions.recordScreen = [] {
        return Recorder::recordScreen();
    };
    actions.stopRecording = [] {
        return Recorder::stopRecording();
    };
    SystemTrayManager::instance().setActions(std::move(actions));
    // The desktop may end a recording itself (its own "stop sharing" on
    // Wayland): the app stops then as if the user had.
    MethodChannel(QStringLiteral("screen_recorder_events")).setMethodCallHandler([](MethodCall call) -> QCoro::Task<MethodReply> {
        if (call.method != QLatin1String("recordingEnded")) {
            co_return MethodReply::notImplemented();
        }
        qCInfo(lcShell).noquote() << "The recording ended:" << call.arguments.toMap().value(QStringLiteral("reason")).toString();
        if (SystemTrayManager::instance().isRecording()) {
            SystemTrayManager::instance().stopRecordingAndShowWindow();
        }
        co_return MethodReply::success();
    });
    QObject::connect(&Recorder::instance(), &Recorder::recordingStateChanged, &SystemTrayManager::instance(),
                     &SystemTrayManager::setRecording, Qt::UniqueConnection);
}
}  // namespace

void AppStartup::run(QMainWindow* window, bool showWindow) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    WindowManager& manager = WindowManager::instance();
    manager.attach(window);
    manager.setSize(fittingSize(kWindowSize, kMinimumWindowSize));
    // Small enough for a 1366 x 768 screen with a panel, and for a window
    // beside another; every screen scrolls where it needs more room.
    manager.setMinimumSize(kMinimumWindowSize);
    manager.setTitle(QObject::tr("Quibbet"));
    // Shortcuts left from an earlier start go before anything registers anew.
    wireCaptureActions();
    HotKeyController::instance().unregisterAll();
    manager.setPreventClose(true);
    // Attachment kinds find their panels through makers registered here.
    ScreenshotEditorPanel::registerPanel();
    FilePreviewPanel::registerPanel();
    VideoPlayerPanel::registerPanel();
    // The report store learns how to read the drafts before anything cleans up.
    DashboardFiles::registerDraftReader();
    // An address the desktop cannot open is shown to the user instead.
    ui::LinkFallbackDialog::install();
    ui::KeyboardSupport::install();
    // Pictures on the Atlassian API host come with the token of its requests.
    ui::ImageLoader::useAuthorizedFetch(AtlassianHandler::pictureFetch());

    window->setCentralWidget(new MyApp(buildRouteTable()));
    manager.center();
    if (showWindow) {
        manager.show();
        manager.focus();
    }

    // The typeface, the tray item and the window icon cost as much as the rest
    // of start-up together, and the welcome screen needs none of them: they
    // follow the window's first picture. The tray has no menu yet either way:
    // the first screen installs one.
    afterFirstPaint(window, qApp, [] {
        // Loading the typeface starts the font database.
        ui::Fonts::loadApplicationFonts();
        QApplication::setFont(ui::Fonts::font(14));
        const QIcon icon(ui::bundledPicture(QStringLiteral("app_icon"), QSize(128, 128)));
        QApplication::setWindowIcon(icon);
        TrayHandle::instance().create(icon);
        TrayHandle::instance().setTitle(QObject::tr("Quibbet"));
        HotKeyController::instance().registerHotkeys();
    });
}

}  // namespace quibbet
