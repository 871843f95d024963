/*
 * Lets a second start pass an address or action to the first over a local socket, one line per
 * connection. The sender uses handOver(), which waits with time limits; the receiver must first
 * succeed in listen(), after which onNewConnection() checks the peer's user and readFrom()
 * collects the line. File-open events come in through the application's event filter. Both ways
 * meet in deliver(), which emits a signal or drops the message.
 */
#include "single_instance.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileOpenEvent>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include "core/logging.h"

namespace quibbet {
namespace {

constexpr int kConnectTimeoutMs = 1000;
constexpr int kReadTimeoutMs = 2000;

// The kernel reports the user id of the process at the other end, so nothing the peer sends is
// relied on. A failed query counts as another user.
bool peerIsThisUser(const QLocalSocket* socket) {
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    const auto fd = static_cast<int>(socket->socketDescriptor());
    if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        return false;
    }
    return credentials.uid == getuid();
}

}  // namespace

SingleInstanceUrlService::SingleInstanceUrlService(QObject* parent) : UrlSchemeService(parent) {
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstanceUrlService::onNewConnection);
    if (QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(this);
    }
}

SingleInstanceUrlService::~SingleInstanceUrlService() = default;

QString SingleInstanceUrlService::socketPath() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        folder = QDir::tempPath() + QStringLiteral("/quibbet-%1").arg(getuid());
        QDir().mkpath(folder);
        QFile::setPermissions(folder,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return folder + QStringLiteral("/quibbet-instance.sock");
}

// Tries a real connection, since a socket file alone does not prove that anyone listens. It sends
// nothing, so the listener has no message to deliver.
bool SingleInstanceUrlService::isRunning() {
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    const bool connected = socket.waitForConnected(kConnectTimeoutMs);
    socket.abort();
    return connected;
}

QByteArray SingleInstanceUrlService::messageFor(DesktopAction action) {
    switch (action) {
        case DesktopAction::Capture:
            return QByteArrayLiteral("--capture");
        case DesktopAction::Record:
            return QByteArrayLiteral("--record");
    }
    return {};
}

bool SingleInstanceUrlService::handOver(DesktopAction action) {
    return handOver(QString::fromLatin1(messageFor(action)));
}

bool SingleInstanceUrlService::handOver(const QString& url) {
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(kConnectTimeoutMs)) {
        return false;
    }
    // The newline ends the message; readFrom() waits for it before it delivers anything.
    socket.write(url.toUtf8() + '\n');
    const bool written = socket.waitForBytesWritten(kConnectTimeoutMs);
    socket.disconnectFromServer();
    // The connection may already be closed here, and waiting on an unconnected socket would only
    // bring a warning.
    if (socket.state() != QLocalSocket::UnconnectedState) {
        socket.waitForDisconnected(kConnectTimeoutMs);
    }
    // True means the bytes were written, not that the other side accepted the address.
    return written;
}

bool SingleInstanceUrlService::listen() {
    const QString path = socketPath();
    if (m_server.listen(path)) {
        return true;
    }
    // A socket file left behind by an instance that crashed: nobody answers
    // on it, so it can go.
    if (m_server.serverError() == QAbstractSocket::AddressInUseError && !isRunning()) {
        QLocalServer::removeServer(path);
        if (m_server.listen(path)) {
            return true;
        }
    }
    qCWarning(lcRunner).noquote() << "Cannot receive quibbet:// addresses:" << m_server.errorString();
    return false;
}

bool SingleInstanceUrlService::isAcceptableUrl(const QByteArray& url) {
    if (url.isEmpty() || url.size() > kMaxUrlBytes) {
        return false;
    }
    // Bytes that are not valid UTF-8 are refused here instead of being replaced by substitute
    // characters.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(url);
    if (decoder.hasError()) {
        return false;
    }
    // Control characters, such as a line break or a null, are refused before the address is
    // parsed.
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control) {
            return false;
        }
    }
    const QUrl parsed(text, QUrl::StrictMode);
    return parsed.isValid() && parsed.scheme() == QLatin1String("quibbet");
}

void SingleInstanceUrlService::deliver(const QByteArray& url) {
    // Actions are compared first, as whole messages: "--capture" has no scheme and would fail the
    // address check below.
    for (const DesktopAction action : {DesktopAction::Capture, DesktopAction::Record}) {
        if (url == messageFor(action)) {
            Q_EMIT actionRequested(action);
            return;
        }
    }
    if (!isAcceptableUrl(url)) {
        qCWarning(lcRunner) << "Dropped an address that is not a quibbet:// address (" << url.size()
                            << "bytes)";
        return;
    }
    Q_EMIT urlReceived(QString::fromUtf8(url));
}

void SingleInstanceUrlService::onNewConnection() {
    // One signal can stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(socket)) {
            qCWarning(lcRunner) << "Dropped a connection from another user";
            socket->abort();
            continue;
        }
        // A client that sends nothing useful is cut off.
        QTimer::singleShot(kReadTimeoutMs, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // Data may have arrived before readyRead was connected, and no further signal would
        // announce it.
        readFrom(socket);
    }
}

void SingleInstanceUrlService::readFrom(QLocalSocket* socket) {
    // Stops a peer that keeps sending without a newline from filling memory.
    if (socket->bytesAvailable() > kMaxUrlBytes + 1 && !socket->canReadLine()) {
        qCWarning(lcRunner) << "Dropped an over-long message on the instance socket";
        socket->abort();
        return;
    }
    if (!socket->canReadLine()) {
        return;
    }
    // The limit leaves room for the newline and one byte more. A longer line comes back cut,
    // without its newline, and is dropped below.
    const QByteArray line = socket->readLine(kMaxUrlBytes + 2);
    socket->disconnectFromServer();
    if (!line.endsWith('\n')) {
        qCWarning(lcRunner) << "Dropped an over-long message on the instance socket";
        return;
    }
    deliver(line.chopped(1));
}

// Installed on the application object, so it sees events for other objects too; all but file-open
// events with this scheme pass on unchanged.
bool SingleInstanceUrlService::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FileOpen) {
        const QUrl url = static_cast<QFileOpenEvent*>(event)->url();
        if (url.scheme() == QLatin1String("quibbet")) {
            deliver(url.toString(QUrl::FullyEncoded).toUtf8());
            return true;
        }
    }
    return UrlSchemeService::eventFilter(watched, event);
}

}  // namespace quibbet
