#pragma once

#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>

#include "http_request_parser.h"

namespace quibbet::sandbox {

class HttpConnection;

// The handle a request's handler answers through, now or later (after a
// delay). Answering a connection that has gone away does nothing.
class Responder {
public:
    Responder(HttpConnection* connection, quint64 serial) : m_connection(connection), m_serial(serial) {}

    void send(const HttpResponse& response) const;
    // Announces the whole answer but sends only `bytes` of its body, then
    // closes: a connection lost mid-answer.
    void sendCut(const HttpResponse& response, int bytes) const;
    // A 200 JSON answer without a length that never ends: it keeps coming
    // until the client hangs up (or, as a safety net, after 100 MB).
    void sendEndless() const;
    // Closes the connection without an answer, as a crashed server would.
    void hangUp() const;

private:
    QPointer<HttpConnection> m_connection;
    quint64 m_serial;
};

using RequestDispatch = std::function<void(const HttpRequest&, const Responder&)>;

// One client connection: keep-alive, pipelining (requests are answered one at
// a time, in order), "Expect: 100-continue", and a lingering close after
// errors so the client reads the error instead of a reset.
class HttpConnection : public QObject {
    Q_OBJECT
public:
    HttpConnection(QTcpSocket* socket, RequestDispatch dispatch, QObject* parent = nullptr);

private:
    friend class Responder;

    void onReadyRead();
    void processBuffer();
    void answer(quint64 serial, const HttpResponse& response);
    void hangUp(quint64 serial);
    void answerCut(quint64 serial, const HttpResponse& response, int bytes);
    void answerEndless(quint64 serial);
    void feedEndless();
    void closeAfterWriting();
    void shutDownWhenWritten();

    QTcpSocket* m_socket;
    RequestDispatch m_dispatch;
    HttpRequestParser m_parser;
    QByteArray m_buffer;
    QTimer m_lingerTimer;
    quint64 m_serial = 0;
    qint64 m_endlessLeft = 0;  // bytes of an endless answer still to send
    bool m_busy = false;       // a request is being answered
    bool m_continueSent = false;
    bool m_keepAlive = true;
    bool m_closing = false;  // no more requests are read; incoming bytes are dropped
};

}  // namespace quibbet::sandbox
