#include "recorder.h"

#include <QDateTime>
#include <QFile>
#include <QPointer>

#include "attachments/controller.h"
#include "attachments/file_manager.h"
#include "attachments/user_directory.h"
#include "capture_log.h"
#include "core/app_events.h"
#include "core/event_bus.h"
#include "core/file_io.h"
#include "core/navigator.h"
#include "core/window_manager.h"
#include "countdown_dialog.h"
#include "quibbet_screen_capturer.h"
#include "screen_recorder.h"
#include "snipping_tool.h"

namespace quibbet {
namespace {

constexpr int kEmptyCapturesBeforeHelp = 3;

int s_emptyCaptureCount = 0;
QString s_recordingName;
bool s_recordingStarting = false;
bool s_recordingStopping = false;

// The page on top of the navigator, or null before any screen exists.
QPointer<QWidget> currentScreen() {
    Navigator* navigator = navigatorKey().currentState();
    Route* route = navigator ? navigator->currentRoute() : nullptr;
    return route ? route->page() : nullptr;
}

void openReportScreenUnlessOnTop() {
    if (FileManager::isCurrentRouteOnTop()) {
        return;
    }
    if (Navigator* navigator = navigatorKey().currentState()) {
        navigator->pushNamed(QStringLiteral("dashboard"));
    }
}

QString nowMillis() {
    return QString::number(QDateTime::currentMSecsSinceEpoch());
}

}  // namespace

QCoro::Task<QString> Recorder::localPath() {
    return UserDirectory::getWorkspaceDirectory();
}

QCoro::Task<QString> Recorder::localFileForCapture() {
    const QString folder = co_await UserDirectory::getWorkspaceDirectory();
    QString path = folder + QStringLiteral("/captured.png");
    if (QFile::exists(path) && !QFile::remove(path)) {
        throw FileError(QStringLiteral("Cannot remove ") + path);
    }
    co_return path;
}

int Recorder::emptyCaptureCount() {
    return s_emptyCaptureCount;
}

QString Recorder::recordingName() {
    return s_recordingName;
}

void Recorder::reset() {
    s_emptyCaptureCount = 0;
    s_recordingName.clear();
    s_recordingStarting = false;
    s_recordingStopping = false;
}

QCoro::Task<std::optional<QByteArray>> Recorder::captureScreen() {
    std::optional<QByteArray> bytes;
    try {
        QCoro::Task<QString> targeting = localFileForCapture();
        const QString target = co_await targeting;
        QPointer<QWidget> shown = currentScreen();
        QCoro::Task<std::optional<QByteArray>> capturing =
            QuibbetScreenCapturer::instance().captureWithPermission(shown, target);
        bytes = co_await capturing;

        if (bytes && !bytes->isEmpty()) {
            s_emptyCaptureCount = 0;
            // The screenshot's own file, so it is on disk from the start like
            // every other attachment; the name is the capture time.
            QCoro::Task<QString> folderLookup = UserDirectory::getWorkspaceDirectory();
            const QString folder = co_await folderLookup;
            const QString name =
                FileManager::generateUniqueFileName(folder, nowMillis(), QStringLiteral("png"));
            writeFileAtomically(folder + QLatin1Char('/') + name + QStringLiteral(".png"), *bytes);
            Controller::current().add(std::make_shared<ScreenshotEditor>(name, *bytes));
            openReportScreenUnlessOnTop();
        } else {
            bytes.reset();
            QCoro::Task<bool> asking = QuibbetScreenCapturer::instance().isAccessAllowed();
            const bool allowed = co_await asking;
            // Without access the permission dialog has already said why.
            if (allowed) {
                ++s_emptyCaptureCount;
                QPointer<QWidget> screen = currentScreen();
                if (s_emptyCaptureCount >= kEmptyCapturesBeforeHelp && screen) {
                    QCoro::Task<void> helping = SnippingTool::showOver(screen);
                    co_await helping;
                }
            }
        }
    } catch (...) {
        WindowManager::instance().show();
        throw;
    }
    WindowManager::instance().show();
    co_return bytes;
}

QCoro::Task<void> Recorder::recordScreen() {
    QPointer<QWidget> screen = currentScreen();
    if (!screen) {
        co_return;
    }
    if (!s_recordingName.isEmpty() || s_recordingStarting) {
        // A second movie would orphan the first one: the running one goes on.
        qCWarning(lcCapture) << "A recording is already under way; another one is not started";
        co_return;
    }
    s_recordingStarting = true;
    try {
        QCoro::Task<void> counting = CountdownDialog::play(screen);
        co_await counting;
        if (Navigator* navigator = navigatorKey().currentState()) {
            navigator->pushNamed(QStringLiteral("recording"));
        }
        WindowManager::instance().hide();
        QCoro::Task<void> starting = invokeRecording();
        co_await starting;
    } catch (...) {
        s_recordingStarting = false;
        throw;
    }
    s_recordingStarting = false;
}

QCoro::Task<void> Recorder::invokeRecording() {
    QCoro::Task<QString> folderLookup = localPath();
    const QString folder = co_await folderLookup;
    s_recordingName = nowMillis();
    const QString path = folder + QLatin1Char('/') + s_recordingName + QStringLiteral(".mov");
    try {
        QCoro::Task<void> starting = ScreenRecorder::startRecording(path);
        co_await starting;
    } catch (const ChannelError&) {
        // Nothing records: no video to add later, and the window comes back.
        s_recordingName.clear();
        WindowManager::instance().show();
        throw;
    }
}

QCoro::Task<void> Recorder::stopRecording() {
    if (s_recordingStopping) {
        // The button and the shortcut at once: one stop closes one screen.
        qCWarning(lcCapture) << "The recording is already being stopped";
        co_return;
    }
    const bool hadScreen = !currentScreen().isNull();
    s_recordingStopping = true;
    try {
        QCoro::Task<void> stopping = stopPlatformRecording();
        co_await stopping;
    } catch (...) {
        s_recordingStopping = false;
        throw;
    }
    s_recordingStopping = false;
    if (hadScreen) {
        Navigator* navigator = navigatorKey().currentState();
        if (navigator && navigator->canPop()) {
            navigator->pop();
        }
    }
    openReportScreenUnlessOnTop();
    eventBus().send(ScreenRecorderEvent{});
}

QCoro::Task<void> Recorder::stopPlatformRecording() {
    QCoro::Task<void> stopping = ScreenRecorder::stopRecording();
    co_await stopping;
    if (!s_recordingName.isEmpty()) {
        Controller::current().add(std::make_shared<VideoPlayer>(s_recordingName, QStringLiteral("mov")));
    }
    s_recordingName.clear();
}

}  // namespace quibbet
