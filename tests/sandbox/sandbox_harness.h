#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QUrl>

// Runs build/bin/quibbet-sandbox as a child process and talks to it over
// HTTP, with QNetworkAccessManager (redirects are not followed, so a test
// sees them) or, for protocol edge cases, a raw socket.
namespace sandbox_test {

struct HttpResult {
    int status = 0;  // 0: no answer at all
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QHash<QByteArray, QByteArray> headers;  // lower-case names
    QByteArray body;

    // const, so that chained [] look-ups read instead of building references
    const QJsonObject object() const;
    const QJsonArray array() const;
};

struct FilePart {
    QString filename;
    QByteArray contentType;
    QByteArray data;
};

// What a raw exchange saw: the answers parsed from the bytes, and whether the
// server closed the connection.
struct RawAnswer {
    int status = 0;
    QByteArray body;
};
struct RawExchange {
    QByteArray received;
    QList<RawAnswer> answers;
    bool closed = false;
};

class SandboxHarness {
public:
    static constexpr const char* kApiKey = "test-key";

    ~SandboxHarness() { stop(); }

    // Starts the program on a free port with `dataDir` and `extraArguments`;
    // the first output line must announce the port.
    bool start(const QString& dataDir, const QStringList& extraArguments = {});
    void stop();
    quint16 port() const { return m_port; }
    QString firstLine() const { return m_firstLine; }
    // Waits until stdout has shown a line holding `text`.
    bool waitForOutput(const QString& text, int timeoutMs = 5000);

    // One request through QNetworkAccessManager, waited for on a local event loop.
    HttpResult send(const QByteArray& method, const QString& path, const QByteArray& body = {},
                    const QHash<QByteArray, QByteArray>& headers = {});
    QNetworkReply* start(const QByteArray& method, const QString& path, const QByteArray& body = {},
                         const QHash<QByteArray, QByteArray>& headers = {});
    static HttpResult finish(QNetworkReply* reply, int timeoutMs = 30000);
    // An API call with the API key, JSON body and, when given, a bearer token.
    HttpResult api(const QByteArray& method, const QString& path, const QJsonObject& body = {},
                   const QString& token = {});
    HttpResult upload(const QString& path, const QList<FilePart>& files, const QString& token);
    // A multipart/form-data POST of `files`, each as a part named `partName`, with exactly `headers`.
    HttpResult uploadParts(const QString& path, const QString& partName, const QList<FilePart>& files,
                           const QHash<QByteArray, QByteArray>& headers);
    // A call to /__control/<path> with a JSON body.
    HttpResult control(const QByteArray& method, const QString& path, const QJsonObject& body = {});

    // Sends `pieces` on a fresh connection, waiting for some answer between
    // pieces, and reads until `answers` final answers came (and, when
    // `expectClose`, the server closed) or the server went quiet. Without
    // `expectClose` the connection is then asked once more: `closed` says it
    // did not answer, and `received` ends with that answer (which `answers`
    // leaves out).
    RawExchange raw(const QList<QByteArray>& pieces, int answers, bool expectClose);

private:
    QProcess m_process;
    QNetworkAccessManager m_nam;
    quint16 m_port = 0;
    QString m_firstLine;
    QString m_output;
};

}  // namespace sandbox_test
