#pragma once

#include <QObject>
#include <QTcpServer>
#include <functional>

#include "http_connection.h"
#include "injections.h"
#include "request_log.h"
#include "router.h"
#include "sandbox_context.h"

namespace quibbet::sandbox {

// Accepts connections on 127.0.0.1 and hands each request to the control
// interface or, after the request log and any injection, to the API routes.
class SandboxServer : public QObject {
    Q_OBJECT
public:
    explicit SandboxServer(SandboxContext& context, QObject* parent = nullptr);

    // Port 0 picks a free port; port() tells which.
    bool listen(quint16 port);
    quint16 port() const { return m_server.serverPort(); }
    QString errorString() const { return m_server.errorString(); }

private:
    void dispatch(const HttpRequest& request, const Responder& responder);
    // `serial` is the request's entry in the log, which is told the answer.
    void applyInjection(const Injection& injection, const HttpRequest& request, const Responder& responder,
                        quint64 serial);
    HttpResponse route(const Router& router, const HttpRequest& request);

    SandboxContext& m_context;
    QTcpServer m_server;
    Router m_api;
    Router m_control;
    InjectionQueue m_injections;
    RequestLog m_log;
    // Answers made and kept back by "hold" injections, sent on release.
    QList<std::function<void()>> m_held;
};

}  // namespace quibbet::sandbox
