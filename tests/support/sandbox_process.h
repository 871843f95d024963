#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

namespace quibbet::test {

// A quibbet-sandbox of the test's own, on a free loopback port, with its data
// in a temporary folder. The control calls block on a local event loop.
class SandboxProcess {
public:
    static constexpr const char* kApiKey = "test-api-key";
    static constexpr const char* kOAuthClientId = "testclientid0123456789abcdefABCD";
    static constexpr const char* kOAuthClientSecret = "test-client-secret_0123456789";

    SandboxProcess();
    ~SandboxProcess();

    bool start();
    QUrl url() const { return m_url; }
    // Points the app's settings at this sandbox.
    void useForApp() const;
    // Also points the Atlassian authorization server and API gateway at the
    // sandbox, with its OAuth client.
    void useForAppWithAtlassian() const;
    // The environment of the real program, started by a test: pointed at this
    // sandbox for the backend and Atlassian, reachable over the accessibility
    // bus, logging at debug level, and with no desktop session's settings.
    QProcessEnvironment programEnvironment() const;

    QJsonValue control(const QByteArray& method, const QString& path, const QJsonObject& body = {});
    void inject(const QJsonObject& injection) { control("POST", "/__control/inject", injection); }
    QJsonArray requests() { return control("GET", "/__control/requests").toArray(); }
    // Received requests whose path is `path`.
    QJsonArray requestsTo(const QString& path);
    void clearRequests() { control("POST", "/__control/clear-requests"); }
    void configure(const QJsonObject& config) { control("POST", "/__control/config", config); }
    QJsonObject issueTokens(const QString& email);
    // Creates a customer through the backend API.
    void createCustomer(const QString& email);

    QByteArray output() const { return m_output; }

private:
    QTemporaryDir m_data;
    QProcess m_process;
    QUrl m_url;
    QByteArray m_output;
};

// What a browser does with the sandbox's authorization page: it approves at
// once and redirects to the app's address, which is answered here.
QUrl followAuthorization(const QUrl& authorize);

}  // namespace quibbet::test
