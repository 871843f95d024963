/*
 * Finds the handler for a request by comparing path segments with the registered patterns in the
 * order they were added. The first route that fits both path and method answers, so where two
 * patterns overlap, the one added earlier wins.
 */
#include "router.h"

#include <QUrl>

namespace quibbet::sandbox {

void Router::add(const QByteArray& method, const QString& pattern, RouteHandler handler) {
    // Splitting keeps empty segments, which is what makes a trailing slash count: /a/{id}/ has
    // four segments, /a/x three.
    m_routes.append({method, pattern.split('/'), std::move(handler)});
}

bool Router::match(const Route& route, const QStringList& path, RouteParams* params) {
    if (route.segments.size() != path.size()) {
        return false;
    }
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QString& expected = route.segments[i];
        if (expected.startsWith('{') && expected.endsWith('}')) {
            if (path[i].isEmpty()) {
                return false;
            }
            // Decoded only after the split, so an encoded slash, %2F, stays inside its value.
            params->insert(expected.mid(1, expected.size() - 2), QUrl::fromPercentEncoding(path[i].toUtf8()));
        } else if (expected != path[i]) {
            return false;
        }
    }
    return true;
}

HttpResponse Router::route(const HttpRequest& request) const {
    const QStringList path = QString::fromUtf8(request.path).split('/');
    QByteArrayList allowed;
    for (const Route& route : m_routes) {
        // Fresh for each route, since a failed match may already have stored some values.
        RouteParams params;
        if (!match(route, path, &params)) {
            continue;
        }
        if (route.method == request.method) {
            return route.handler(request, params);
        }
        // The path fits but not the method: go on, as a later route may have the right one.
        allowed << route.method;
    }
    if (allowed.isEmpty()) {
        return HttpResponse::error(404, "No such endpoint: " + QString::fromUtf8(request.path));
    }
    HttpResponse response =
        HttpResponse::error(405, "Method " + QString::fromLatin1(request.method) + " not allowed on " +
                                     QString::fromUtf8(request.path));
    response.setHeader("Allow", allowed.join(", "));
    return response;
}

}  // namespace quibbet::sandbox
