#include "app_config.h"

#include <QHostAddress>
#include <QSettings>
#include <QStandardPaths>
#include <functional>
#include <memory>

#include "logging.h"

namespace quibbet {
namespace {

enum class Check { ServiceUrl, SchemeUrl, Text, Seconds, Flag, Bytes };

struct SettingSpec {
    AppConfig::Key key;
    const char* iniKey;
    // Besides being looked up, this name appears in the log line when its value is refused, as
    // iniKey does for the file.
    const char* envName;
    const char* fallback;
    Check check;
    bool secret;  // never echoed in a log line
};

// The one list of settings. Secrets (API key, OAuth client secret) have no
// built-in value: they come from the environment or config.ini.
constexpr SettingSpec kSettings[] = {
    {AppConfig::Key::BackendUrl, "backend_url", "QUIBBET_BACKEND_URL", "https://api.quibbet.app",
     Check::ServiceUrl, false},
    {AppConfig::Key::ApiKey, "api_key", "QUIBBET_API_KEY", "", Check::Text, true},
    {AppConfig::Key::AtlassianAuthUrl, "atlassian_auth_url", "QUIBBET_ATLASSIAN_AUTH_URL",
     "https://auth.atlassian.com", Check::ServiceUrl, false},
    {AppConfig::Key::AtlassianApiUrl, "atlassian_api_url", "QUIBBET_ATLASSIAN_API_URL",
     "https://api.atlassian.com", Check::ServiceUrl, false},
    {AppConfig::Key::OAuthClientId, "oauth_client_id", "QUIBBET_OAUTH_CLIENT_ID", "", Check::Text, false},
    {AppConfig::Key::OAuthClientSecret, "oauth_client_secret", "QUIBBET_OAUTH_CLIENT_SECRET", "", Check::Text,
     true},
    // Empty means "quibbet://" + the backend host, see below.
    {AppConfig::Key::RedirectUri, "redirect_uri", "QUIBBET_REDIRECT_URI", "", Check::SchemeUrl, false},
    {AppConfig::Key::WebsiteUrl, "website_url", "QUIBBET_WEBSITE_URL", "https://quibbet.app",
     Check::ServiceUrl, false},
    {AppConfig::Key::PrivacyPolicyUrl, "privacy_policy_url", "QUIBBET_PRIVACY_POLICY_URL",
     "https://quibbet.app/privacy", Check::ServiceUrl, false},
    // Only a local stand-in of the gateway (plain http is accepted for the
    // loopback alone) can be told to speak HTTP/2 without TLS; the real
    // gateway agrees on HTTP/2 during the TLS handshake.
    {AppConfig::Key::AtlassianApiCleartextHttp2, "atlassian_api_cleartext_http2",
     "QUIBBET_ATLASSIAN_API_CLEARTEXT_HTTP2", "false", Check::Flag, false},
    {AppConfig::Key::HttpTimeoutSeconds, "http_timeout_seconds", "QUIBBET_HTTP_TIMEOUT_SECONDS", "30",
     Check::Seconds, false},
    {AppConfig::Key::HttpIdleTimeoutSeconds, "http_idle_timeout_seconds", "QUIBBET_HTTP_IDLE_TIMEOUT_SECONDS",
     "60", Check::Seconds, false},
    // The board names no limit of its own; it takes a report's files in one
    // request of at most 64 MB.
    {AppConfig::Key::BoardUploadLimitBytes, "board_upload_limit_bytes", "QUIBBET_BOARD_UPLOAD_LIMIT_BYTES",
     "67108864", Check::Bytes, false},
};

bool passes(Check check, const QString& value) {
    switch (check) {
        case Check::ServiceUrl:
            return AppConfig::isAcceptableServiceUrl(value);
        case Check::SchemeUrl: {
            const QUrl url(value, QUrl::StrictMode);
            return url.isValid() && url.scheme() == QLatin1String("quibbet");
        }
        case Check::Text:
            return true;
        case Check::Flag:
            return value == QLatin1String("true") || value == QLatin1String("false");
        case Check::Bytes: {
            bool ok = false;
            const qint64 bytes = value.toLongLong(&ok, 10);
            return ok && bytes >= 0;
        }
        case Check::Seconds: {
            // A whole number of seconds, up to a day.
            bool ok = false;
            const int seconds = value.toInt(&ok, 10);
            return ok && seconds >= 1 && seconds <= 86400;
        }
    }
    return false;
}

std::unique_ptr<AppConfig>& slot() {
    // Starts out empty, which instance() takes as the sign to build the settings on first use.
    static std::unique_ptr<AppConfig> config;
    return config;
}

}  // namespace

QString AppConfig::configFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/quibbet/config.ini");
}

bool AppConfig::isAcceptableServiceUrl(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    // User info is refused because in name@host the part before the @ can be mistaken for the host
    // that is really contacted.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) {
        return false;
    }
    if (url.scheme() == QLatin1String("https")) {
        return true;
    }
    if (url.scheme() != QLatin1String("http")) {
        return false;
    }
    if (url.host() == QLatin1String("localhost")) {
        return true;
    }
    // QHostAddress parses numeric addresses only and does no name lookup. A host name other than
    // localhost gives a null address here and is refused over plain http.
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

// An empty value counts as unset, so an empty variable cannot blank out a setting from the file.
// Example for the request timeout: with "0" in the environment and "45" in the file, "0" is logged
// and refused and "45" is stored; with both refused, the default "30" stays.
AppConfig::AppConfig() {
    QSettings file(configFilePath(), QSettings::IniFormat);
    for (const SettingSpec& spec : kSettings) {
        QString chosen = QString::fromLatin1(spec.fallback);
        const QString fromEnv = qEnvironmentVariable(spec.envName);
        const QString fromFile = file.value(QString::fromLatin1(spec.iniKey)).toString();
        for (const auto& [origin, candidate] :
             {std::pair{spec.envName, fromEnv}, std::pair{spec.iniKey, fromFile}}) {
            if (candidate.isEmpty()) {
                continue;
            }
            if (passes(spec.check, candidate)) {
                chosen = candidate;
                break;
            }
            qCWarning(lcCore).noquote()
                << "Setting" << origin
                << "refused:" << (spec.secret ? QStringLiteral("<hidden>") : candidate);
        }
        m_values.insert(spec.key, chosen);
    }
    // Must follow the loop, because backendUrl() reads the value stored there. Only the host is
    // taken over: a port or path in the backend address does not reach the redirect address.
    if (m_values.value(Key::RedirectUri).isEmpty()) {
        m_values.insert(Key::RedirectUri, QStringLiteral("quibbet://") + backendUrl().host());
    }
}

const AppConfig& AppConfig::instance() {
    if (!slot()) {
        // The constructor is private, so std::make_unique could not call it.
        slot().reset(new AppConfig());
    }
    return *slot();
}

void AppConfig::reload() {
    // The new object is complete before reset() deletes the old one.
    slot().reset(new AppConfig());
}

}  // namespace quibbet
