#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

namespace quibbet {

// What the user may ask the running program to do from outside it, e.g. a
// key the desktop's own settings bind to "quibbet --capture" where no
// program may grab keys for itself (Wayland).
enum class DesktopAction {
    Capture,  // take a screenshot, as the capture shortcut does
    Record,   // start a screen recording, or stop the one running
};

// Delivers addresses of the app's URL scheme ("quibbet://...") that the
// operating system hands to the running program, whichever way they arrive,
// and the actions asked for on the program's command line.
class UrlSchemeService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~UrlSchemeService() override = default;

Q_SIGNALS:
    void urlReceived(const QString& url);
    void actionRequested(quibbet::DesktopAction action);
};

// Facts about the machine that go into every report.
class DeviceInfoService {
public:
    virtual ~DeviceInfoService() = default;
    // The hardware model (e.g. "MacBookPro18,3", "ThinkPad X1 Carbon Gen 9"); empty when unknown.
    virtual QString hardwareModel() const = 0;
    // The operating system's release text; empty when unknown.
    virtual QString osVersion() const = 0;
    // The desktop the program runs on (e.g. "GNOME", "KDE"); empty when unknown.
    virtual QString desktopName() const { return {}; }
    // The kind of graphical session: "X11", "Wayland", another name the
    // session gives, or empty when unknown.
    virtual QString sessionType() const { return {}; }
};

// Opens an address with the desktop's default handler (the browser for web
// addresses). Tests register one that only records.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // false when nothing could open it.
    virtual bool openUrl(const QUrl& url) = 0;
};

// Interactive capture of a screen region: the user drags out a rectangle over
// the frozen screen and the region lands in a PNG file.
class ScreenCaptureService {
public:
    virtual ~ScreenCaptureService() = default;
    // Whether the app may read the screen. A host that cannot tell answers false.
    virtual QCoro::Task<bool> isAccessAllowed() = 0;
    // Asks the system for access; with `onlyOpenPrefPane` it only opens the
    // page of the system settings where the user grants it.
    virtual QCoro::Task<void> requestAccess(bool onlyOpenPrefPane) = 0;
    // Lets the user pick a region and writes it to `path` as PNG. A cancelled
    // selection writes nothing and is not an error; failures throw.
    virtual QCoro::Task<void> captureRegion(QString path) = 0;
    // Where the region last written by captureRegion() lay, in real pixels of
    // the whole desktop (as WindowListService and WindowAtPointService count
    // them); nothing after a cancelled capture, or when the host only hands
    // over a picture (the desktop portal).
    virtual std::optional<QRect> lastCapturedArea() const { return std::nullopt; }
};

// The application a window on the desktop belongs to, as the window system
// names it; either text may be empty, never both.
struct WindowApplication {
    QString program;  // e.g. "Firefox"
    QString title;    // the window's title
    bool operator==(const WindowApplication&) const = default;
};

// Which application is at a point of the desktop, for the report's
// environment.
class WindowAtPointService {
public:
    virtual ~WindowAtPointService() = default;
    // The front-most top-level window the user sees at `point` (real pixels of
    // the whole desktop). Windows that bypass the window manager (menus,
    // tooltips, the capture's own overlays) are looked through. Nothing when
    // no window is there or the desktop cannot tell.
    virtual std::optional<WindowApplication> applicationAt(QPoint point) = 0;
};

// The desktop's top-level windows, for choosing one with a click in the
// capture overlay.
class WindowListService {
public:
    virtual ~WindowListService() = default;
    // The windows' outer frames (decorations included) in real pixels of the
    // whole desktop, the front-most first. Minimised and hidden windows are
    // left out; empty when the desktop cannot tell.
    virtual QList<QRect> topLevelWindows() = 0;
};

// System-wide key combinations, delivered while other programs are in front.
class HotKeyService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~HotKeyService() override = default;

    // `key` and `modifiers` in Qt's mapping (Qt::ControlModifier is the
    // command key on macOS). false when the combination cannot be had, e.g.
    // because another program holds it.
    virtual bool registerHotKey(const QString& identifier, Qt::Key key, Qt::KeyboardModifiers modifiers) = 0;
    virtual void unregisterHotKey(const QString& identifier) = 0;
    // Everything this process holds.
    virtual void unregisterAll() = 0;

Q_SIGNALS:
    void keyDown(const QString& identifier);
};

// The host-specific services the app uses, registered once by the program at
// start-up (and by tests with their own doubles). The app never reaches the
// operating system for these any other way.
class PlatformServices {
public:
    static PlatformServices& instance();

    void setUrlSchemeService(std::unique_ptr<UrlSchemeService> service);
    UrlSchemeService* urlSchemeService() const { return m_urlScheme.get(); }

    void setDeviceInfoService(std::unique_ptr<DeviceInfoService> service);
    DeviceInfoService* deviceInfoService() const { return m_deviceInfo.get(); }

    void setUrlOpener(std::unique_ptr<UrlOpener> opener);
    UrlOpener* urlOpener() const { return m_urlOpener.get(); }

    void setScreenCaptureService(std::unique_ptr<ScreenCaptureService> service);
    ScreenCaptureService* screenCaptureService() const { return m_screenCapture.get(); }

    void setHotKeyService(std::unique_ptr<HotKeyService> service);
    HotKeyService* hotKeyService() const { return m_hotKeys.get(); }

    void setWindowAtPointService(std::unique_ptr<WindowAtPointService> service);
    WindowAtPointService* windowAtPointService() const { return m_windowAtPoint.get(); }

    void reset();

private:
    std::unique_ptr<UrlSchemeService> m_urlScheme;
    std::unique_ptr<DeviceInfoService> m_deviceInfo;
    std::unique_ptr<UrlOpener> m_urlOpener;
    std::unique_ptr<ScreenCaptureService> m_screenCapture;
    std::unique_ptr<HotKeyService> m_hotKeys;
    std::unique_ptr<WindowAtPointService> m_windowAtPoint;
};

}  // namespace quibbet
Q_DECLARE_METATYPE(quibbet::DesktopAction)
