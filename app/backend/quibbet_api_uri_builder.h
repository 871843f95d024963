/*
 * Keeps the backend's paths in one place, so that the callers name a call and get a full address.
 * Each named method passes its path to buildUri, which joins it to the stored scheme, host and
 * port; nothing is sent from here.
 */
#pragma once

#include <QMap>
#include <QString>
#include <QUrl>

namespace quibbet {

// Absolute addresses of backend calls: scheme + "://" + host + path (+ query).
class QuibbetApiUriBuilder {
public:
    // From the backend setting.
    QuibbetApiUriBuilder();
    // A port of -1 means none is written, so the scheme's default applies.
    QuibbetApiUriBuilder(QString host, QString scheme, int port = -1);

    // The query comes from a QMap, so its items appear in key order, whatever order they were
    // inserted in.
    QUrl buildUri(const QString& path, const QMap<QString, QString>& query = {}) const;

    QUrl login() const { return buildUri(QStringLiteral("/api/customers/v2/search")); }
    QUrl createCustomer() const { return buildUri(QStringLiteral("/api/customers/v2/createCustomer")); }
    QUrl loginWithoutJira() const { return buildUri(QStringLiteral("/api/auth/v2/tempLogin")); }
    QUrl loginWithAtlassianCode() const { return buildUri(QStringLiteral("/api/auth/v2/login")); }
    QUrl refreshAccessToken() const { return buildUri(QStringLiteral("/api/auth/v2/refresh")); }
    QUrl fetchProjects() const { return buildUri(QStringLiteral("/api/projects/")); }
    QUrl createTicket() const { return buildUri(QStringLiteral("/api/tickets/create")); }
    QUrl ticketAttachments(const QString& ticketId) const;
    QUrl deleteAccount() const { return buildUri(QStringLiteral("/api/customers/deleteAccount")); }
    // Written without a leading slash; buildUri puts it in.
    QUrl fetchVersion() const { return buildUri(QStringLiteral("api/general/versions")); }

    QString host() const { return m_host; }
    QString scheme() const { return m_scheme; }

private:
    QString m_host;
    QString m_scheme;
    int m_port;
};

}  // namespace quibbet
