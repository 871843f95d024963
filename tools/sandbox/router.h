#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <functional>

#include "http_message.h"

namespace quibbet::sandbox {

// Values of the {name} segments of a route's pattern, percent-decoded.
using RouteParams = QHash<QString, QString>;
using RouteHandler = std::function<HttpResponse(const HttpRequest&, const RouteParams&)>;

// Maps method and path to a handler. Patterns are exact paths whose segments
// may be {name} placeholders; a trailing slash is significant, as in the
// real API, so a client that drops it gets a 404 here too.
class Router {
public:
    void add(const QByteArray& method, const QString& pattern, RouteHandler handler);

    // 404 when no pattern fits the path, 405 (with Allow) when only the method differs.
    HttpResponse route(const HttpRequest& request) const;

private:
    struct Route {
        QByteArray method;
        QStringList segments;
        RouteHandler handler;
    };
    static bool match(const Route& route, const QStringList& path, RouteParams* params);

    QList<Route> m_routes;
};

}  // namespace quibbet::sandbox
