#include "recorder.h"

#include <QDateTime>
#include <QFile>
#include <QPointer>
#include <QScopeGuard>

#include "attachments/controller.h"
#include "attachments/file_manager.h"
#include "attachments/user_directory.h"
#include "core/file_io.h"
#include "core/logging.h"
#include "core/navigator.h"
#include "core/route_names.h"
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
bool s_recording = false;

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
        navigator->pushNamed(routes::kDashboard);
    }
}

QString nowMillis() {
    return QString::number(QDateTime::currentMSecsSinceEpoch());
}

void showWindow() {
    WindowManager::instance().show();
    WindowManager::instance().focus();
}

}  // namespace

Recorder& Recorder::instance() {
    static Recorder* recorder = new Recorder();  // lives as long as the process
    return *recorder;
}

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

bool Recorder::isRecording() {
    return s_recording;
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
    s_recording = false;
}

void Recorder::setRecording(bool recording) {
    if (s_recording == recording) {
        return;
    }
    s_recording = recording;
    Q_EMIT instance().recordingStateChanged(recording);
}

QCoro::Task<std::optional<QByteArray>> Recorder::captureScreen() {
    WindowManager::instance().hide();
    // The user gets the window back however the capture ends: an image, a
    // cancel, a refused access or an exception.
    const auto showAgain = qScopeGuard([] { showWindow(); });
    QCoro::Task<QString> targeting = localFileForCapture();
    const QString target = co_await targeting;
    QPointer<QWidget> shown = currentScreen();
    QCoro::Task<std::optional<QByteArray>> capturing =
        QuibbetScreenCapturer::instance().captureWithPermission(shown, target);
    std::optional<QByteArray> bytes = co_await capturing;

    if (bytes && !bytes->isEmpty()) {
        s_emptyCaptureCount = 0;
        std::optional<WindowApplication> application =
            QuibbetScreenCapturer::instance().applicationUnderLastCapture();
        QCoro::Task<void> adding = addCapturedScreenshot(*bytes, std::move(application));
        co_await adding;
        openReportScreenUnlessOnTop();
        co_return bytes;
    }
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
    co_return std::nullopt;
}

namespace {

// The name is picked and its file written without a wait in between, so two
// screenshots taken in the same millisecond never share a name. The file is
// on disk before the screenshot joins the report, like every other
// attachment's; nothing else writes it.
AttachmentPtr writeScreenshot(const QString& folder, const QByteArray& png) {
    const QString name = FileManager::generateUniqueFileName(folder, nowMillis(), QStringLiteral("png"));
    writeFileAtomically(folder + QLatin1Char('/') + name + QStringLiteral(".png"), png);
    return std::make_shared<ScreenshotEditor>(name, png);
}

}  // namespace

QCoro::Task<void> Recorder::addScreenshot(QByteArray png) {
    QCoro::Task<QString> folderLookup = UserDirectory::getWorkspaceDirectory();
    const QString folder = co_await folderLookup;
    Controller::current().add(writeScreenshot(folder, png));
}

QCoro::Task<void> Recorder::addCapturedScreenshot(QByteArray png,
                                                  std::optional<WindowApplication> application) {
    QCoro::Task<QString> folderLookup = UserDirectory::getWorkspaceDirectory();
    const QString folder = co_await folderLookup;
    AttachmentPtr screenshot = writeScreenshot(folder, png);
    Report& report = Controller::current();
    // Taken before the new list is announced: the forms read it then.
    report.setCapturedApplication(std::move(application));
    report.add(std::move(screenshot));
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
    const auto startingDone = qScopeGuard([] { s_recordingStarting = false; });
    QCoro::Task<void> counting = CountdownDialog::play(screen);
    co_await counting;
    WindowManager::instance().hide();
    // Nothing records unless the platform said it started: the window comes
    // back rather than hiding over a recording that is not there.
    auto showAgain = qScopeGuard([] { showWindow(); });
    QCoro::Task<bool> starting = invokeRecording();
    if (!co_await starting) {
        co_return;
    }
    showAgain.dismiss();
    if (Navigator* navigator = navigatorKey().currentState()) {
        navigator->pushNamed(routes::kRecording);
    }
    setRecording(true);
}

QCoro::Task<bool> Recorder::invokeRecording() {
    QCoro::Task<QString> folderLookup = localPath();
    const QString folder = co_await folderLookup;
    s_recordingName = nowMillis();
    const QString path = folder + QLatin1Char('/') + s_recordingName + QStringLiteral(".mov");
    bool started = false;
    try {
        QCoro::Task<bool> starting = ScreenRecorder::startRecording(path);
        started = co_await starting;
    } catch (...) {
        s_recordingName.clear();
        throw;
    }
    if (!started) {
        // No movie will come of it: nothing to add when a stop comes.
        s_recordingName.clear();
    }
    co_return started;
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
}

QCoro::Task<void> Recorder::stopPlatformRecording() {
    QCoro::Task<void> stopping = ScreenRecorder::stopRecording();
    co_await stopping;
    if (!s_recordingName.isEmpty()) {
        Controller::current().add(std::make_shared<VideoPlayer>(s_recordingName, QStringLiteral("mov")));
    }
    s_recordingName.clear();
    setRecording(false);
}

}  // namespace quibbet
