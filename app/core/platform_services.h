#pragma once

#include <QObject>
#include <QString>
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

// The host-specific services the app uses, registered once by the program at
// start-up (and by tests with their own doubles). The app never reaches the
// operating system for these any other way.
class PlatformServices {
public:
    static PlatformServices& instance();

    void setUrlSchemeService(std::unique_ptr<UrlSchemeService> service);
    UrlSchemeService* urlSchemeService() const { return m_urlScheme.get(); }

    void reset();

private:
    std::unique_ptr<UrlSchemeService> m_urlScheme;
};

}  // namespace quibbet
