#include "http_connection.h"

#include <sys/socket.h>

namespace quibbet::sandbox {

namespace {
// How long a closing connection keeps draining what the client still sends.
constexpr int kLingerMs = 5000;
// An endless answer stops here all the same, so a client without a size cap
// fails a test instead of eating the machine's memory.
constexpr qint64 kEndlessLimit = 100LL * 1024 * 1024;
constexpr qint64 kEndlessChunk = 64 * 1024;

bool wantsKeepAlive(const HttpRequest& request) {
    const QByteArrayList tokens = request.header("connection").toLower().split(',');
    auto has = [&](const char* token) {
        return std::any_of(tokens.begin(), tokens.end(),
                           [&](const QByteArray& t) { return t.trimmed() == token; });
    };
    if (request.version == "HTTP/1.0") {
        return has("keep-alive");
    }
    return !has("close");
}
}  // namespace

void Responder::send(const HttpResponse& response) const {
    if (m_connection) {
        m_connection->answer(m_serial, response);
    }
}

void Responder::sendCut(const HttpResponse& response, int bytes) const {
    if (m_connection) {
        m_connection->answerCut(m_serial, response, bytes);
    }
}

void Responder::sendEndless() const {
    if (m_connection) {
        m_connection->answerEndless(m_serial);
    }
}

void Responder::hangUp() const {
    if (m_connection) {
        m_connection->hangUp(m_serial);
    }
}

HttpConnection::HttpConnection(QTcpSocket* socket, RequestDispatch dispatch, QObject* parent)
    : QObject(parent), m_socket(socket), m_dispatch(std::move(dispatch)) {
    m_socket->setParent(this);
    m_lingerTimer.setSingleShot(true);
    m_lingerTimer.setInterval(kLingerMs);
    connect(&m_lingerTimer, &QTimer::timeout, this, [this] {
        m_socket->abort();
        deleteLater();
    });
    connect(m_socket, &QTcpSocket::readyRead, this, &HttpConnection::onReadyRead);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &HttpConnection::feedEndless);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &HttpConnection::shutDownWhenWritten);
    connect(m_socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error != QAbstractSocket::RemoteHostClosedError) {
            m_socket->abort();
            deleteLater();
        }
    });
}

void HttpConnection::onReadyRead() {
    const QByteArray data = m_socket->readAll();
    if (m_closing) {
        return;
    }
    m_buffer += data;
    if (!m_busy) {
        processBuffer();
    }
}

void HttpConnection::processBuffer() {
    if (m_busy || m_closing) {
        return;
    }
    m_parser.advance(m_buffer);
    if (m_parser.hasFailed()) {
        m_keepAlive = false;
        m_socket->write(
            HttpResponse::error(m_parser.errorStatus(), m_parser.errorMessage()).serialize(false));
        closeAfterWriting();
        return;
    }
    if (m_parser.awaitsContinue() && !m_continueSent) {
        m_continueSent = true;
        m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
    }
    if (!m_parser.isComplete()) {
        return;
    }
    const HttpRequest request = m_parser.takeRequest();
    m_continueSent = false;
    m_keepAlive = wantsKeepAlive(request);
    m_busy = true;
    m_dispatch(request, Responder(this, ++m_serial));
}

void HttpConnection::answer(quint64 serial, const HttpResponse& response) {
    if (serial != m_serial || !m_busy || m_closing) {
        return;
    }
    m_socket->write(response.serialize(m_keepAlive));
    m_busy = false;
    if (!m_keepAlive) {
        closeAfterWriting();
        return;
    }
    // Queued, so a long run of pipelined requests does not recurse.
    QMetaObject::invokeMethod(this, &HttpConnection::processBuffer, Qt::QueuedConnection);
}

void HttpConnection::hangUp(quint64 serial) {
    if (serial != m_serial || !m_busy || m_closing) {
        return;
    }
    m_busy = false;
    closeAfterWriting();
}

void HttpConnection::answerCut(quint64 serial, const HttpResponse& response, int bytes) {
    if (serial != m_serial || !m_busy || m_closing) {
        return;
    }
    const QByteArray whole = response.serialize(false);
    const qsizetype head = whole.size() - response.body.size();
    m_socket->write(whole.left(head + std::min<qsizetype>(bytes, response.body.size())));
    m_busy = false;
    closeAfterWriting();
}

void HttpConnection::answerEndless(quint64 serial) {
    if (serial != m_serial || !m_busy || m_closing) {
        return;
    }
    // No length: the answer ends only when the connection does.
    m_socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n[");
    m_busy = false;
    m_closing = true;  // nothing more is read from this client
    m_buffer.clear();
    m_endlessLeft = kEndlessLimit;
    feedEndless();
}

// Keeps a little ahead of the client, so the sandbox itself stays small.
void HttpConnection::feedEndless() {
    static const QByteArray chunk = QByteArray("0,").repeated(kEndlessChunk / 2);
    while (m_endlessLeft > 0 && m_socket->bytesToWrite() < 4 * kEndlessChunk &&
           m_socket->state() == QAbstractSocket::ConnectedState) {
        m_socket->write(chunk);
        m_endlessLeft -= chunk.size();
        if (m_endlessLeft <= 0) {
            m_lingerTimer.start();
            shutDownWhenWritten();
        }
    }
}

// Closing a socket that still has unread input makes the kernel send a reset,
// which can destroy an error answer before the client reads it. So only the
// sending side is shut down, and input is drained until the client closes.
void HttpConnection::closeAfterWriting() {
    m_closing = true;
    m_buffer.clear();
    m_lingerTimer.start();
    shutDownWhenWritten();
}

void HttpConnection::shutDownWhenWritten() {
    if (m_closing && m_socket->bytesToWrite() == 0 && m_socket->state() == QAbstractSocket::ConnectedState) {
        ::shutdown(static_cast<int>(m_socket->socketDescriptor()), SHUT_WR);
    }
}

}  // namespace quibbet::sandbox
