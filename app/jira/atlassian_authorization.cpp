#include "atlassian_authorization.h"

#include <QUrlQuery>

#include "core/app_config.h"

namespace quibbet {
const QStringList& AtlassianAuthorization::scopes() {
    // "offline_access" asks for a refresh token as well, which lets the access token be renewed
    // without another login.
    static const QStringList list{"offline_access",
                                  "read:license:jira",
                                  "read:audit-log:jira",
                                  "read:sprint:jira-software",
                                  "read:board-scope:jira-software",
                                  "read:project:jira",
                                  "read:user:jira",
                                  "write:attachment:jira",
                                  "read:attachment:jira",
                                  "read:avatar:jira",
                                  "write:issue:jira",
                                  "write:comment:jira",
                                  "write:comment.property:jira",
                                  "read:issue:jira",
                                  "read:application-role:jira",
                                  "read:group:jira",
                                  "read:issue-type:jira",
                                  "read:project.property:jira",
                                  "read:issue-type-hierarchy:jira",
                                  "read:project-category:jira",
                                  "read:project-version:jira",
                                  "read:project.component:jira",
                                  "read:priority:jira",
                                  "read:label:jira",
                                  "read:issue-meta:jira",
                                  "read:field-configuration:jira",
                                  "read:project-role:jira",
                                  "write:sprint:jira-software"};
    return list;
}

QUrl AtlassianAuthorization::atlassianOauthUri(const QString& state) {
    const AppConfig& config = AppConfig::instance();
    QUrl url = config.atlassianAuthUrl();
    url.setPath(QStringLiteral("/authorize"));
    // Encoded by hand: QUrlQuery leaves ":" and "/" as they are, the address
    // wants them as %3A and %2F, and spaces as %20.
    const auto encode = [](const QString& value) {
        return QString::fromLatin1(QUrl::toPercentEncoding(value));
    };
    const QStringList pairs{
        "audience=" + encode(config.atlassianApiUrl().host()),
        "client_id=" + encode(config.oauthClientId()),
        "scope=" + encode(scopes().join(QLatin1Char(' '))),
        "redirect_uri=" + encode(config.redirectUri()),
        "state=" + encode(state),
        QStringLiteral("response_type=code"),
        QStringLiteral("prompt=login"),
    };
    // The pairs are already encoded, and strict mode takes the percent signs as the start of
    // escapes instead of trying to repair them.
    url.setQuery(pairs.join(QLatin1Char('&')), QUrl::StrictMode);
    return url;
}

}  // namespace quibbet
