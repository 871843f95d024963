/*
 * Runs the sandbox program as a child process and talks to it over HTTP on the loopback address.
 * Starting the process comes first, because the port that requests use is read from its first
 * output line. Ordinary requests go through a shared network manager and a blocking wait, so a
 * test reads as a plain sequence of calls. Raw exchanges bypass that manager and write bytes to a
 * socket, which allows requests in pieces and shows whether the connection stays open.
 */
#include "sandbox_harness.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

#include "test_main.h"

namespace sandbox_test {

namespace {

// The complete answers at the start of `bytes`; 1xx answers count too.
QList<RawAnswer> parseAnswers(const QByteArray& bytes) {
    // Stops at the first answer that is not complete, so it can be called again on the same bytes
    // once more have arrived. An answer without Content-Length counts as having no body.
    QList<RawAnswer> answers;
    qsizetype pos = 0;
    while (true) {
        const qsizetype headEnd = bytes.indexOf("\r\n\r\n", pos);
        if (headEnd < 0) {
            return answers;
        }
        // Splitting at the line feed leaves a carriage return at the end of the lines, which
        // trimmed() removes from the length below.
        const QByteArrayList lines = bytes.mid(pos, headEnd - pos).split('\n');
        RawAnswer answer;
        answer.status = lines.first().split(' ').value(1).toInt();
        qsizetype length = 0;
        for (const QByteArray& line : lines.mid(1)) {
            if (line.toLower().startsWith("content-length:")) {
                length = line.mid(15).trimmed().toLongLong();
            }
        }
        // With the head ending at 50 and a length of 20, the answer is complete from 74 bytes on:
        // 50, 4 for the blank line, and 20.
        if (bytes.size() < headEnd + 4 + length) {
            return answers;
        }
        answer.body = bytes.mid(headEnd + 4, length);
        answers << answer;
        pos = headEnd + 4 + length;
    }
}

// Leaves out interim answers such as "100 Continue", which announce a later answer and do not
// complete a request.
int finalAnswers(const QList<RawAnswer>& answers) {
    return static_cast<int>(
        std::count_if(answers.begin(), answers.end(), [](const RawAnswer& a) { return a.status >= 200; }));
}

}  // namespace

// A body that is malformed or no JSON object gives an empty object, so a missing member may also
// mean an unreadable body.
const QJsonObject HttpResult::object() const {
    return QJsonDocument::fromJson(body).object();
}

const QJsonArray HttpResult::array() const {
    return QJsonDocument::fromJson(body).array();
}

// Port 0 lets the system choose a free port, so several sandboxes can run side by side. The start
// counts as done once the first line names that port; m_port stays 0 otherwise.
bool SandboxHarness::start(const QString& dataDir, const QStringList& extraArguments) {
    const QString program = quibbet::test::buildDir() + "/bin/quibbet-sandbox";
    // Errors go straight to the test's own output, while standard output stays readable for the
    // port and for waitForOutput().
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(program,
                    QStringList{"--port", "0", "--data", dataDir, "--api-key", kApiKey} + extraArguments);
    if (!m_process.waitForStarted(10000)) {
        qWarning() << "cannot start" << program << m_process.errorString();
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    while (!m_process.canReadLine() && timer.elapsed() < 10000) {
        m_process.waitForReadyRead(200);
    }
    m_firstLine = QString::fromUtf8(m_process.readLine()).chopped(1);
    const QRegularExpressionMatch match =
        QRegularExpression("^listening on http://127\\.0\\.0\\.1:(\\d+)$").match(m_firstLine);
    m_port = match.hasMatch() ? static_cast<quint16>(match.captured(1).toUInt()) : 0;
    return m_port != 0;
}

// Asks the process to end and kills it if it has not done so within 5 seconds. Dropping the cached
// connections keeps later requests from reusing one to the ended process.
void SandboxHarness::stop() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    m_nam.clearConnectionCache();
}

// The output is kept between calls, so a text that arrived during an earlier wait is found at
// once. Output is read before the time is checked, which gives even a timeout of 0 one look.
bool SandboxHarness::waitForOutput(const QString& text, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (true) {
        m_output += QString::fromUtf8(m_process.readAllStandardOutput());
        if (m_output.contains(text)) {
            return true;
        }
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        m_process.waitForReadyRead(100);
    }
}

QNetworkReply* SandboxHarness::start(const QByteArray& method, const QString& path, const QByteArray& body,
                                     const QHash<QByteArray, QByteArray>& headers) {
    // The path is inserted last, so its own percent escapes, such as %2F, are not mistaken for
    // placeholders.
    QNetworkRequest request(QUrl(QString("http://127.0.0.1:%1%2").arg(m_port).arg(path)));
    // Redirects are not followed, so the test receives the 3xx answer itself with its Location.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        request.setRawHeader(it.key(), it.value());
    }
    return m_nam.sendCustomRequest(request, method, body);
}

// Takes over the reply and schedules its deletion, so the caller must not use it afterwards.
HttpResult SandboxHarness::finish(QNetworkReply* reply, int timeoutMs) {
    // A reply that has already finished does not signal again, and waiting for it would last the
    // full timeout.
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    HttpResult result;
    if (!reply->isFinished()) {
        reply->abort();  // status stays 0: the test sees there was no answer
    }
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.error = reply->error();
    for (const auto& [name, value] : reply->rawHeaderPairs()) {
        result.headers.insert(name.toLower(), value);
    }
    result.body = reply->readAll();
    reply->deleteLater();
    return result;
}

HttpResult SandboxHarness::send(const QByteArray& method, const QString& path, const QByteArray& body,
                                const QHash<QByteArray, QByteArray>& headers) {
    return finish(start(method, path, body, headers));
}

// An empty token sends no Authorization header. The body is dropped for GET and DELETE; other
// methods send at least an empty object.
HttpResult SandboxHarness::api(const QByteArray& method, const QString& path, const QJsonObject& body,
                               const QString& token) {
    QHash<QByteArray, QByteArray> headers{{"x-api-key", kApiKey}, {"Content-Type", "application/json"}};
    if (!token.isEmpty()) {
        headers.insert("Authorization", "Bearer " + token.toLatin1());
    }
    const QByteArray json =
        method == "GET" || method == "DELETE" ? QByteArray() : QJsonDocument(body).toJson();
    return send(method, path, json, headers);
}

HttpResult SandboxHarness::upload(const QString& path, const QList<FilePart>& files, const QString& token) {
    return uploadParts(path, "files", files,
                       {{"x-api-key", kApiKey}, {"Authorization", "Bearer " + token.toLatin1()}});
}

HttpResult SandboxHarness::uploadParts(const QString& path, const QString& partName,
                                       const QList<FilePart>& files,
                                       const QHash<QByteArray, QByteArray>& headers) {
    auto* multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const FilePart& file : files) {
        QHttpPart part;
        // Written by hand: the file name must reach the server exactly as given.
        part.setRawHeader("Content-Disposition", "form-data; name=\"" + partName.toUtf8() +
                                                     "\"; filename=\"" + file.filename.toUtf8() + "\"");
        part.setRawHeader("Content-Type", file.contentType);
        part.setBody(file.data);
        multiPart->append(part);
    }
    QNetworkRequest request(QUrl(QString("http://127.0.0.1:%1%2").arg(m_port).arg(path)));
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        request.setRawHeader(it.key(), it.value());
    }
    QNetworkReply* reply = m_nam.post(request, multiPart);
    // The parts are read while the request is being sent, so they have to live as long as the
    // reply, which now deletes them.
    multiPart->setParent(reply);
    return finish(reply);
}

HttpResult SandboxHarness::control(const QByteArray& method, const QString& path, const QJsonObject& body) {
    return send(method, "/__control/" + path, method == "GET" ? QByteArray() : QJsonDocument(body).toJson(),
                {{"Content-Type", "application/json"}});
}

// Sends the pieces in order and collects answers until `answers` final ones are in, for up to 10
// seconds. With expectClose it goes on reading until the server closes or the time runs out;
// otherwise a probe settles whether the connection is still open.
RawExchange SandboxHarness::raw(const QList<QByteArray>& pieces, int answers, bool expectClose) {
    RawExchange exchange;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_port);
    if (!socket.waitForConnected(5000)) {
        return exchange;
    }
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        socket.write(pieces[i]);
        socket.waitForBytesWritten(5000);
        if (i + 1 < pieces.size()) {
            socket.waitForReadyRead(5000);  // e.g. "100 Continue" before the body
            exchange.received += socket.readAll();
        }
    }
    QElapsedTimer timer;
    timer.start();
    int awaited = answers;
    bool probed = false;
    while (timer.elapsed() < 10000 && socket.state() == QAbstractSocket::ConnectedState) {
        const bool enough = finalAnswers(parseAnswers(exchange.received)) >= awaited;
        if (enough && probed) {
            break;
        }
        if (enough && !expectClose) {
            // One more request on the connection: its answer shows that the
            // connection stayed open, and whatever else the server sent comes
            // ahead of it. Control calls leave the request log as it is.
            socket.write("GET /__control/last-code?email=probe HTTP/1.1\r\nHost: sandbox\r\n\r\n");
            probed = true;
            // The probe's answer is awaited too: for one expected answer the loop now runs until
            // two are in or the connection ends.
            ++awaited;
            continue;
        }
        socket.waitForReadyRead(500);
        exchange.received += socket.readAll();
    }
    exchange.received += socket.readAll();
    exchange.answers = parseAnswers(exchange.received);
    const bool probeAnswered = probed && finalAnswers(exchange.answers) >= awaited;
    // Answers arrive in the order of their requests, so the last one belongs to the probe and is
    // hidden from the test.
    if (probeAnswered) {
        exchange.answers.removeLast();
    }
    // After a probe, a missing answer counts as closed. Without one the socket's state decides.
    exchange.closed = probed ? !probeAnswered : socket.state() != QAbstractSocket::ConnectedState;
    return exchange;
}

}  // namespace sandbox_test
