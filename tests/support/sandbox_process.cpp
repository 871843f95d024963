/*
 * Runs the sandbox server as a child process and talks to it over HTTP. start() must succeed
 * first, because it learns the address that the other methods build on. From then on the address
 * goes to the app under test through environment variables, to a separately started program
 * through a prepared environment, or into control requests. Those requests wait on a local event
 * loop, so the caller's other events are still handled meanwhile.
 */
#include "sandbox_process.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include "core/app_config.h"
#include "test_main.h"

namespace quibbet::test {
namespace {

// Waits up to ten seconds for the sandbox's answer to `reply`; false, with
// the request given up, when none came.
bool waitForAnswer(QNetworkReply* reply) {
    // A reply that has already finished will not signal again, so waiting for it would use up the
    // full ten seconds.
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!reply->isFinished()) {
        reply->abort();
        return false;
    }
    // Any HTTP status counts as an answer, 404 or 500 included. A refused connection finishes
    // without a status and gives false.
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

}  // namespace

SandboxProcess::SandboxProcess() = default;

SandboxProcess::~SandboxProcess() {
    // The process is ended here, before the members are destroyed, so that it no longer uses the
    // temporary folder when m_data removes it.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool SandboxProcess::start() {
    // Port 0 lets the system pick a free port, so sandboxes can run side by side. The real port is
    // known only from the line the server prints.
    m_process.setProgram(buildDir() + "/bin/quibbet-sandbox");
    m_process.setArguments({"--port", "0", "--data", m_data.path(), "--api-key", kApiKey, "--oauth-client-id",
                            kOAuthClientId, "--oauth-client-secret", kOAuthClientSecret});
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start();
    if (!m_process.waitForStarted(10000)) {
        return false;
    }
    // Output can arrive in pieces, so reading goes on until a whole line is there. The ten seconds
    // apply to each piece, not to the whole wait.
    while (!m_output.contains('\n')) {
        if (!m_process.waitForReadyRead(10000)) {
            return false;
        }
        m_output += m_process.readAllStandardOutput();
    }
    const QByteArray first = m_output.left(m_output.indexOf('\n')).trimmed();
    const QByteArray prefix = "listening on ";
    if (!first.startsWith(prefix)) {
        return false;
    }
    m_url = QUrl(QString::fromUtf8(first.mid(prefix.size())));
    // port() is -1 when the address names none, so such a line fails the start.
    return m_url.isValid() && m_url.port() > 0;
}

void SandboxProcess::useForApp() const {
    qputenv("QUIBBET_BACKEND_URL", m_url.toString().toUtf8());
    qputenv("QUIBBET_API_KEY", kApiKey);
    // Reloading comes after the variables are set, so that the settings are read with the new
    // values in place.
    AppConfig::reload();
}

void SandboxProcess::useForAppWithAtlassian() const {
    qputenv("QUIBBET_ATLASSIAN_AUTH_URL", m_url.toString().toUtf8());
    qputenv("QUIBBET_ATLASSIAN_API_URL", m_url.toString().toUtf8());
    qputenv("QUIBBET_OAUTH_CLIENT_ID", kOAuthClientId);
    qputenv("QUIBBET_OAUTH_CLIENT_SECRET", kOAuthClientSecret);
    // Called last because it ends in the reload; variables set after it would miss that reload.
    useForApp();
}

QProcessEnvironment SandboxProcess::programEnvironment() const {
    // This is a copy, so the changes reach the started program and leave the test's own
    // environment as it was.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString url = m_url.toString();
    env.insert("QUIBBET_BACKEND_URL", url);
    env.insert("QUIBBET_API_KEY", kApiKey);
    env.insert("QUIBBET_ATLASSIAN_AUTH_URL", url);
    env.insert("QUIBBET_ATLASSIAN_API_URL", url);
    env.insert("QUIBBET_OAUTH_CLIENT_ID", kOAuthClientId);
    env.insert("QUIBBET_OAUTH_CLIENT_SECRET", kOAuthClientSecret);
    env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    env.insert("QT_LOGGING_RULES", "quibbet.*.debug=true");
    // Without this the program would inherit the desktop of whoever runs the tests, and the
    // platform plugin chosen for the test process itself.
    for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "GNOME_DESKTOP_SESSION_ID",
                             "KDE_FULL_SESSION", "QT_QPA_PLATFORM"}) {
        env.remove(name);
    }
    return env;
}

QJsonValue SandboxProcess::control(const QByteArray& method, const QString& path, const QJsonObject& body) {
    QNetworkAccessManager network;
    QUrl url = m_url;
    // The query is split off because setPath() would take a '?' as part of the path and encode it:
    // "/a?b=1" becomes path "/a" and query "b=1".
    const qsizetype question = path.indexOf('?');
    url.setPath(question < 0 ? path : path.left(question));
    if (question >= 0) {
        url.setQuery(path.mid(question + 1));
    }
    QNetworkRequest request(url);
    request.setRawHeader("Content-Type", "application/json");
    QNetworkReply* reply =
        method == "GET"
            ? network.get(request)
            : network.sendCustomRequest(request, method, QJsonDocument(body).toJson(QJsonDocument::Compact));
    if (!waitForAnswer(reply)) {
        // qFail() records the failure but does not leave this method, so the caller still gets a
        // value back.
        QTest::qFail(qPrintable("The sandbox did not answer " + QString::fromLatin1(method) + " " + path +
                                ": " + reply->errorString()),
                     __FILE__, __LINE__);
    }
    const QByteArray answer = reply->readAll();
    reply->deleteLater();
    const QJsonDocument document = QJsonDocument::fromJson(answer);
    // An answer that is not JSON parses to a null document and so comes back as an empty object,
    // which lets callers chain toObject() or toArray().
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

QJsonArray SandboxProcess::requestsTo(const QString& path) {
    QJsonArray matching;
    for (const QJsonValue& request : requests()) {
        // The whole path has to match; the log's order is kept.
        if (request.toObject().value("path").toString() == path) {
            matching.append(request);
        }
    }
    return matching;
}

QJsonObject SandboxProcess::issueTokens(const QString& email) {
    return control("POST", "/__control/issue-tokens", {{"email", email}}).toObject();
}

void SandboxProcess::createCustomer(const QString& email) {
    QNetworkAccessManager network;
    QUrl url = m_url;
    url.setPath("/api/customers/v2/createCustomer");
    QNetworkRequest request(url);
    request.setRawHeader("Content-Type", "application/json");
    // This goes through the backend's ordinary API, not the control interface, and so needs the
    // key.
    request.setRawHeader("x-api-key", kApiKey);
    QNetworkReply* reply = network.post(
        request, QJsonDocument(QJsonObject{{"email", email}, {"metadata", QJsonObject()}}).toJson());
    // 409: the customer is there already, which is all the caller needs.
    const int status =
        waitForAnswer(reply) ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
    if (status != 200 && status != 409) {
        QTest::qFail(qPrintable("The sandbox made no customer " + email + ": " +
                                (status ? QString::number(status) : reply->errorString())),
                     __FILE__, __LINE__);
    }
    reply->deleteLater();
}

QUrl followAuthorization(const QUrl& authorize) {
    QNetworkAccessManager network;
    QNetworkRequest request(authorize);
    // The redirect must not be followed: its target, read from the Location header, is the result.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = network.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    reply->deleteLater();
    return QUrl(QString::fromUtf8(reply->rawHeader("Location")));
}

}  // namespace quibbet::test
