/*
 * Builds backend addresses from a scheme, host and port fixed at construction, adding a path and
 * an optional query for each call.
 */
#include "quibbet_api_uri_builder.h"

#include <QUrlQuery>

#include "core/app_config.h"

namespace quibbet {

QuibbetApiUriBuilder::QuibbetApiUriBuilder() {
    const QUrl backend = AppConfig::instance().backendUrl();
    m_host = backend.host();
    m_scheme = backend.scheme();
    // QUrl gives -1 when the setting names no port, and setPort(-1) in buildUri leaves it out
    // again.
    m_port = backend.port();
}

QuibbetApiUriBuilder::QuibbetApiUriBuilder(QString host, QString scheme, int port)
    : m_host(std::move(host)), m_scheme(std::move(scheme)), m_port(port) {}

QUrl QuibbetApiUriBuilder::buildUri(const QString& path, const QMap<QString, QString>& query) const {
    QUrl url;
    url.setScheme(m_scheme);
    url.setHost(m_host);
    url.setPort(m_port);
    // Makes the path absolute, so "api/x" and "/api/x" give the same address. Tolerant mode keeps
    // existing percent escapes, which ticketAttachments relies on: an id "a/b" arrives as "a%2Fb"
    // and stays one segment.
    url.setPath(path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path, QUrl::TolerantMode);
    if (!query.isEmpty()) {
        QUrlQuery items;
        for (auto it = query.begin(); it != query.end(); ++it) {
            items.addQueryItem(it.key(), it.value());
        }
        url.setQuery(items);
    }
    return url;
}

QUrl QuibbetApiUriBuilder::ticketAttachments(const QString& ticketId) const {
    // The id comes from the backend's answer: keep it one path segment.
    return buildUri(QStringLiteral("/api/tickets/") + QString::fromLatin1(QUrl::toPercentEncoding(ticketId)) +
                    QStringLiteral("/attachments"));
}

}  // namespace quibbet
