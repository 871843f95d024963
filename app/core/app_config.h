#pragma once

#include <QHash>
#include <QString>
#include <QUrl>
#include <chrono>

namespace quibbet {

// Every setting the app reads, looked up in order: the environment variable
// (QUIBBET_*), then $XDG_CONFIG_HOME/quibbet/config.ini, then the default.
// A value that fails its check is refused with a log line and the next source
// is used instead, so a typo never sends traffic somewhere unexpected.
class AppConfig {
public:
    enum class Key {
        BackendUrl,
        ApiKey,
        AtlassianAuthUrl,
        AtlassianApiUrl,
        OAuthClientId,
        OAuthClientSecret,
        RedirectUri,
        WebsiteUrl,
        PrivacyPolicyUrl,
        AtlassianApiCleartextHttp2,
        HttpTimeoutSeconds,
        HttpIdleTimeoutSeconds,
        BoardUploadLimitBytes,
    };

    static const AppConfig& instance();
    // Reads the sources again; tests call it after changing the environment.
    static void reload();

    QString value(Key key) const { return m_values.value(key); }
    QUrl url(Key key) const { return QUrl(value(key)); }

    QUrl backendUrl() const { return url(Key::BackendUrl); }
    QString apiKey() const { return value(Key::ApiKey); }
    QUrl atlassianAuthUrl() const { return url(Key::AtlassianAuthUrl); }
    QUrl atlassianApiUrl() const { return url(Key::AtlassianApiUrl); }
    QString oauthClientId() const { return value(Key::OAuthClientId); }
    QString oauthClientSecret() const { return value(Key::OAuthClientSecret); }
    QString redirectUri() const { return value(Key::RedirectUri); }
    QUrl websiteUrl() const { return url(Key::WebsiteUrl); }
    QUrl privacyPolicyUrl() const { return url(Key::PrivacyPolicyUrl); }
    // Whether requests to a plain-http Atlassian API address go out as
    // HTTP/2 from the first byte (a local stand-in that speaks it).
    bool atlassianApiCleartextHttp2() const {
        return value(Key::AtlassianApiCleartextHttp2) == QLatin1String("true") &&
               atlassianApiUrl().scheme() == QLatin1String("http");
    }
    // Longest wait for a whole answer to a plain request.
    std::chrono::seconds httpTimeout() const {
        return std::chrono::seconds(value(Key::HttpTimeoutSeconds).toInt());
    }
    // Longest silence during an upload: a large file on a slow line still
    // goes through as long as bytes keep moving.
    std::chrono::seconds httpIdleTimeout() const {
        return std::chrono::seconds(value(Key::HttpIdleTimeoutSeconds).toInt());
    }

    // The largest file a report for the board takes.
    qint64 boardUploadLimit() const { return value(Key::BoardUploadLimitBytes).toLongLong(); }

    // The file the second source is read from.
    static QString configFilePath();
    // A remote address the app may talk to: https anywhere, plain http only to
    // this machine's loopback (the local sandbox).
    static bool isAcceptableServiceUrl(const QString& text);

private:
    AppConfig();
    QHash<Key, QString> m_values;
};

}  // namespace quibbet
