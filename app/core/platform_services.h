#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>

namespace quibbet {

// Delivers addresses of the app's URL scheme ("quibbet://...") that the
// operating system hands to the running program, whichever way they arrive.
class UrlSchemeService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~UrlSchemeService() override = default;

Q_SIGNALS:
    void urlReceived(const QString& url);
};

// Facts about the machine that go into every report.
class DeviceInfoService {
public:
    virtual ~DeviceInfoService() = default;
    // The hardware model (e.g. "MacBookPro18,3", "ThinkPad X1 Carbon Gen 9"); empty when unknown.
    virtual QString hardwareModel() const = 0;
    // The operating system's release text; empty when unknown.
    virtual QString osVersion() const = 0;
};

// Opens an address with the desktop's default handler (the browser for web
// addresses). Tests register one that only records.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // false when nothing could open it.
    virtual bool openUrl(const QUrl& url) = 0;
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

    void reset();

private:
    std::unique_ptr<UrlSchemeService> m_urlScheme;
    std::unique_ptr<DeviceInfoService> m_deviceInfo;
    std::unique_ptr<UrlOpener> m_urlOpener;
};

}  // namespace quibbet
