/*
 * Ties connections, routers, injections and the log together. A request outside the control paths
 * is logged first, then answered by an injection or by the API routes, and its serial carries the
 * outcome back to the log. Held answers wait in m_held as closures until the release route sends
 * them.
 */
#include "sandbox_server.h"

#include <QJsonObject>
#include <QTimer>

#include "atlassian_routes.h"
#include "backend_routes.h"
#include "control_routes.h"

namespace quibbet::sandbox {

SandboxServer::SandboxServer(SandboxContext& context, QObject* parent) : QObject(parent), m_context(context) {
    // Each area of the real services registers its own routes here.
    registerBackendRoutes(m_api, m_context);
    registerAtlassianRoutes(m_api, m_context);
    registerControlRoutes(m_control, m_context, m_injections, m_log);
    // Sends every answer kept back so far, in the order they were made; an
    // answer whose client has gone is dropped.
    m_control.add("POST", "/__control/release-held", [this](const HttpRequest&, const RouteParams&) {
        // Emptied before sending, so the list is already free for answers held from here on.
        const QList<std::function<void()>> held = std::exchange(m_held, {});
        for (const std::function<void()>& send : held) {
            send();
        }
        return HttpResponse::json(200, QJsonObject{{"released", held.size()}});
    });

    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the loop runs until none is
        // left.
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            new HttpConnection(
                socket,
                [this](const HttpRequest& request, const Responder& responder) {
                    dispatch(request, responder);
                },
                this);
        }
    });
}

bool SandboxServer::listen(quint16 port) {
    if (!m_server.listen(QHostAddress::LocalHost, port)) {
        return false;
    }
    // Set only after listening succeeds, because with port 0 the real number isn't known earlier.
    m_context.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()));
    return true;
}

void SandboxServer::dispatch(const HttpRequest& request, const Responder& responder) {
    // Returns before the log and the injections, so control calls neither show up in the log nor
    // meet an injection.
    if (request.path.startsWith("/__control/")) {
        responder.send(route(m_control, request));
        return;
    }
    const quint64 serial = m_log.record(request);
    if (const std::optional<Injection> injection = m_injections.take(request)) {
        applyInjection(*injection, request, responder, serial);
        return;
    }
    const HttpResponse answer = route(m_api, request);
    m_log.recordAnswer(serial, answer);
    responder.send(answer);
}

void SandboxServer::applyInjection(const Injection& injection, const HttpRequest& request,
                                   const Responder& responder, quint64 serial) {
    // Captures copies because a delayed run happens after dispatch() has returned and its
    // references are gone. A hang-up takes precedence over an endless body, and both over a canned
    // response.
    auto act = [this, injection, request, responder, serial] {
        if (injection.hangUp) {
            if (injection.handled) {
                route(m_api, request);  // the work is done; only its answer is lost
            }
            m_log.recordUnchecked(serial, std::nullopt,
                                  injection.handled ? "handled, then hang-up" : "hang-up");
            responder.hangUp();
        } else if (injection.endlessBody) {
            m_log.recordUnchecked(serial, 200, "endless");
            responder.sendEndless();
        } else {
            // A canned response keeps the API handler from running, so the request has no effect
            // on the store.
            const HttpResponse answer = injection.response ? *injection.response : route(m_api, request);
            // Logged when made, as a held answer's work is done then too.
            if (injection.response) {
                // Tested before the cut, so a canned answer that is also cut is logged as
                // "canned".
                m_log.recordUnchecked(serial, answer.status, "canned");
            } else if (injection.cutAfterBytes) {
                m_log.recordUnchecked(serial, answer.status, "cut");
            } else {
                m_log.recordAnswer(serial, answer);
            }
            auto send = [injection, responder, answer] {
                if (injection.cutAfterBytes) {
                    responder.sendCut(answer, *injection.cutAfterBytes);
                } else {
                    responder.send(answer);
                }
            };
            // Only the sending waits; the answer shows the state at the time it was made. With a
            // delay of 500 ms as well, it joins m_held after those 500 ms, so a release at 200 ms
            // doesn't include it.
            if (injection.hold) {
                m_held.append(send);
            } else {
                send();
            }
        }
    };
    if (injection.delayMs > 0) {
        // A timer, not a sleep: other connections go on being served meanwhile.
        QTimer::singleShot(injection.delayMs, this, act);
    } else {
        act();
    }
}

HttpResponse SandboxServer::route(const Router& router, const HttpRequest& request) {
    try {
        return router.route(request);
    } catch (const std::exception& error) {
        // Turns exceptions such as StoreError into an answer, so they don't escape into Qt's event
        // loop and the log still gets a status.
        return HttpResponse::error(500, QString::fromUtf8(error.what()));
    }
}

}  // namespace quibbet::sandbox
